// The broker URL of log --mqtt, read into host, port, credentials and prefix.

#include "mqtt_url.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    const char* name;
    const char* url;
    const char* envPassword;   // METERLINK_MQTT_PASSWORD, or null when unset
    // Expected; host empty: refused.
    const char* host;
    int port;
    bool tls;
    const char* user;
    const char* password;      // null: none
    const char* prefix;
};

class MqttUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(MqttUrl, ReadsWhatTheUserMeant) {
    const UrlCase& c = GetParam();
    QString why;
    const auto t = parseMqttUrl(QString::fromUtf8(c.url), c.envPassword ? QString::fromUtf8(c.envPassword) : QString(), why);
    if (!*c.host) {
        EXPECT_FALSE(t.has_value());
        EXPECT_FALSE(why.isEmpty());
        return;
    }
    ASSERT_TRUE(t.has_value()) << why.toStdString();
    EXPECT_EQ(t->host, QString::fromUtf8(c.host));
    EXPECT_EQ(t->port, c.port);
    EXPECT_EQ(t->tls, c.tls);
    EXPECT_EQ(t->user, QString::fromUtf8(c.user));
    EXPECT_EQ(t->hasPassword, c.password != nullptr);
    if (c.password) EXPECT_EQ(t->password, QString::fromUtf8(c.password));
    EXPECT_EQ(t->prefix, QString::fromUtf8(c.prefix));
    // Messages name the broker without the secret.
    if (c.password && *c.password) EXPECT_FALSE(t->where().contains(QString::fromUtf8(c.password)));
}

INSTANTIATE_TEST_SUITE_P(
    Urls, MqttUrl,
    ::testing::Values(
        UrlCase{"plain_default_port", "mqtt://broker.lan/lab/bench1", nullptr, "broker.lan", 1883, false, "", nullptr, "lab/bench1"},
        UrlCase{"tls_default_port", "mqtts://broker.lan/b", nullptr, "broker.lan", 8883, true, "", nullptr, "b"},
        UrlCase{"user_password_port", "mqtt://ann:pa%40ss@10.0.0.2:1884/b/", nullptr, "10.0.0.2", 1884, false, "ann", "pa@ss", "b"},
        UrlCase{"password_from_environment", "mqtt://ann@h/b", "env-secret", "h", 1883, false, "ann", "env-secret", "b"},
        UrlCase{"url_password_wins", "mqtt://ann:url@h/b", "env", "h", 1883, false, "ann", "url", "b"},
        UrlCase{"no_user_ignores_environment", "mqtt://h/b", "env", "h", 1883, false, "", nullptr, "b"},
        UrlCase{"ipv6", "mqtt://[::1]:1883/b", nullptr, "::1", 1883, false, "", nullptr, "b"},
        UrlCase{"scheme_in_capitals", "MQTT://h/b", nullptr, "h", 1883, false, "", nullptr, "b"},
        UrlCase{"no_prefix", "mqtt://h/", nullptr, "", 0, false, "", nullptr, ""},
        UrlCase{"no_host", "mqtt:///b", nullptr, "", 0, false, "", nullptr, ""},
        UrlCase{"bad_port", "mqtt://h:99999/b", nullptr, "", 0, false, "", nullptr, ""},
        UrlCase{"password_without_user", "mqtt://:pw@h/b", nullptr, "", 0, false, "", nullptr, ""},
        UrlCase{"wildcard", "mqtt://h/a/+/b", nullptr, "", 0, false, "", nullptr, ""},
        UrlCase{"other_scheme", "tcp://h:1883/b", nullptr, "", 0, false, "", nullptr, ""},
        UrlCase{"utf8_prefix", "mqtt://h/caf%C3%A9", nullptr, "h", 1883, false, "", nullptr, "caf\u00e9"},
        UrlCase{"not_utf8", "mqtt://h/%FF%FE", nullptr, "", 0, false, "", nullptr, ""},
        UrlCase{"brokers_own_topics", "mqtt://h/$SYS/x", nullptr, "", 0, false, "", nullptr, ""},
        UrlCase{"dollar_inside", "mqtt://h/a$b", nullptr, "h", 1883, false, "", nullptr, "a$b"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

}  // namespace
