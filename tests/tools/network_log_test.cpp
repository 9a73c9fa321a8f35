// meterlink-cli log against real network servers: a meter served by ser2net
// over TCP, and rows published to a real broker that is stopped and started
// again mid-run.

#include "network_servers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace netserve;

namespace {

constexpr int kWaitMs = 30000;

QString cli() { return QStringLiteral(METERLINK_CLI); }

// A meter simulator on a pty; the path is the first line it prints.
class Meter {
public:
    Meter(const QString& scenario, const char* rate) {
        process_.start(cli(), {QStringLiteral("simulate"), QStringLiteral("--rate"), QString::fromLatin1(rate),
                               QStringLiteral("--scenario"), scenario});
        if (process_.waitForReadyRead(kWaitMs)) path_ = QString::fromLocal8Bit(process_.readLine().trimmed());
    }
    ~Meter() {
        process_.terminate();
        process_.waitForFinished(kWaitMs);
    }
    const QString& path() const { return path_; }

private:
    QProcess process_;
    QString path_;
};

// meterlink-cli log, its rows (without the header) and its standard error.
class Log {
public:
    explicit Log(const QStringList& args, const QString& password = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!password.isNull()) env.insert(QStringLiteral("METERLINK_MQTT_PASSWORD"), password);
        process_.setProcessEnvironment(env);
        process_.start(cli(), QStringList{QStringLiteral("log")} + args);
    }
    ~Log() {
        process_.kill();
        process_.waitForFinished(kWaitMs);
    }
    QStringList rows() {
        out_ += process_.readAllStandardOutput();
        QStringList lines = QString::fromLatin1(out_).split(QLatin1Char('\n'));   // standard output ends lines in LF
        lines.removeLast();
        if (!lines.isEmpty()) lines.removeFirst();
        return lines;
    }
    QString err() { return QString::fromLocal8Bit(err_ += process_.readAllStandardError()); }
    bool waitForRows(qsizetype n) {
        return QTest::qWaitFor([&] { return rows().size() >= n || process_.state() == QProcess::NotRunning; }, kWaitMs) &&
               rows().size() >= n;
    }
    bool waitForErr(const QString& text) { return QTest::qWaitFor([&] { return err().contains(text); }, kWaitMs); }
    int stop(int signalNumber) {
        ::kill(static_cast<pid_t>(process_.processId()), signalNumber);
        return waitForExit();
    }
    int waitForExit() {
        if (!process_.waitForFinished(kWaitMs) || process_.exitStatus() != QProcess::NormalExit) return -1;
        rows();
        err();
        return process_.exitCode();
    }

private:
    QProcess process_;
    QByteArray out_, err_;
};

int numberOf(const QString& row) { return row.section(QLatin1Char('\t'), 0, 0).toInt(); }

// The number of the last row the subscriber received.
int lastReceived(Subscriber& subscriber, const QByteArray& topic) {
    const QList<QByteArray> readings = subscriber.on(topic);
    return readings.isEmpty() ? 0 : QJsonDocument::fromJson(readings.last()).object().value(QStringLiteral("no")).toInt();
}
QString valueOf(const QString& row) { return row.section(QLatin1Char('\t'), 3, 3); }

class NetworkLog : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* p : {"ser2net", "mosquitto", "mosquitto_sub", "mosquitto_passwd"})
            if (!have(p)) GTEST_SKIP() << p << " is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(dir.isValid());
    }
    QString scenario(const QByteArray& lines) {
        const QString path = dir.filePath(QStringLiteral("scenario.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(lines);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(NetworkLog, APortServedOverTcpLogsTheMetersRowsAndComesBackAfterTheServerRestarts) {
    Meter meter(scenario("DCV 1.000\nDCV 2.000\nDCV 3.000\nDCV 4.000\n"), "20");
    ASSERT_FALSE(meter.path().isEmpty());
    const quint16 port = freePort();
    auto server = std::make_unique<Ser2net>(dir.path(), meter.path(), port);
    ASSERT_TRUE(server->ready()) << server->output().constData();
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(port);

    Log log({"--port", url});
    ASSERT_TRUE(log.waitForRows(8)) << qPrintable(log.err());
    server.reset();
    ASSERT_TRUE(log.waitForErr(url + QStringLiteral(" lost (the server closed the connection)"))) << qPrintable(log.err());
    const qsizetype beforeReturn = log.rows().size();
    server = std::make_unique<Ser2net>(dir.path(), meter.path(), port);
    ASSERT_TRUE(log.waitForErr(url + QStringLiteral(" is back"))) << qPrintable(log.err());
    ASSERT_TRUE(log.waitForRows(beforeReturn + 8));
    ASSERT_EQ(log.stop(SIGTERM), 0);

    // The scenario's readings in their order, as from the pty itself; numbering
    // goes on over the gap.
    const QStringList rows = log.rows();
    const QStringList values{"1.000", "2.000", "3.000", "4.000"};
    for (int i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(numberOf(rows[i]), numberOf(rows[i - 1]) + 1) << qPrintable(rows[i]);
        if (i == beforeReturn) continue;   // bytes may be lost with the connection
        EXPECT_EQ(values.indexOf(valueOf(rows[i])), (values.indexOf(valueOf(rows[i - 1])) + 1) % 4)
            << qPrintable(rows[i - 1] + " then " + rows[i]);
    }
    EXPECT_EQ(log.err().count(QStringLiteral(" lost")), 1);
    EXPECT_EQ(log.err().count(QStringLiteral(" is back")), 1);
}

TEST_F(NetworkLog, EveryRowReachesTheSubscriberInOrderAlsoWhenTheBrokerIsAwayForTwentySeconds) {
    Meter meter(scenario("DCV m 1.234\nOHM k OL\nACA 0.500 manual\n"), "3");
    const quint16 port = freePort();
    auto broker = std::make_unique<Mosquitto>(dir.path(), port);
    ASSERT_TRUE(broker->ready()) << broker->output().constData();
    Subscriber subscriber(port, QStringLiteral("bench1"), QStringLiteral("sub-%1").arg(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.running(); }, kWaitMs));
    QTest::qWait(300);   // subscribed

    Log log({"--port", meter.path(), "--high", "1", "--low", "0", "--mqtt",
             QStringLiteral("mqtt://127.0.0.1:%1/bench1").arg(port)});
    ASSERT_TRUE(log.waitForRows(4)) << qPrintable(log.err());
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.on("bench1/reading").size() >= 4; }, kWaitMs));
    EXPECT_EQ(subscriber.on("bench1/status").value(0), QByteArray("online"));

    broker->stop(SIGTERM);
    ASSERT_TRUE(log.waitForErr(QStringLiteral(" lost ("))) << qPrintable(log.err());
    const qsizetype rowsAtLoss = log.rows().size();
    QTest::qWait(20000);
    ASSERT_GE(log.rows().size(), rowsAtLoss + 40) << "logging goes on while the broker is away";
    broker = std::make_unique<Mosquitto>(dir.path(), port);
    ASSERT_TRUE(broker->ready());
    ASSERT_TRUE(log.waitForErr(QStringLiteral(" is back; delivering"))) << qPrintable(log.err());
    ASSERT_TRUE(log.waitForRows(log.rows().size() + 3));
    ASSERT_EQ(log.stop(SIGTERM), 0);
    const QStringList rows = log.rows();
    // A broker that stops may keep the Will's "offline" of its clients, so the
    // end is known by the last row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastReceived(subscriber, "bench1/reading") == numberOf(rows.last()); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return subscriber.on("bench1/status").endsWith(QByteArray("offline")); }, kWaitMs));

    // Each row once at least, in order; a repeat only right after a loss (QoS 1).
    std::set<int> received;
    int last = 0;
    const QList<QByteArray> readings = subscriber.on("bench1/reading");
    for (const QByteArray& payload : readings) {
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        const int no = o.value(QStringLiteral("no")).toInt();
        ASSERT_TRUE(no == last + 1 || received.count(no)) << payload.constData();
        last = std::max(last, no);
        received.insert(no);
        const QString display = o.value(QStringLiteral("display")).toString();
        ASSERT_EQ(rows.value(no - 1).section(QLatin1Char('\t'), 3, 3), display.section(QLatin1Char(' '), 0, 0));
    }
    EXPECT_EQ(static_cast<qsizetype>(received.size()), rows.size());
    EXPECT_EQ(last, numberOf(rows.last()));
    EXPECT_LE(readings.size() - static_cast<qsizetype>(received.size()), 20) << "repeats stay within one window";
    EXPECT_EQ(log.err().count(QStringLiteral(" lost (")), 1);
    EXPECT_EQ(log.err().count(QStringLiteral(" is back")), 1);

    const QJsonObject state = QJsonDocument::fromJson(subscriber.on("bench1/state").last()).object();
    EXPECT_EQ(state.value(QStringLiteral("no")).toInt(), last);
}

TEST_F(NetworkLog, TheBrokerSaysOfflineForALoggerThatDies) {
    Meter meter(scenario("DCV 1.000\n"), "10");
    const quint16 port = freePort();
    Mosquitto broker(dir.path(), port);
    ASSERT_TRUE(broker.ready());
    Subscriber subscriber(port, QStringLiteral("w"), QStringLiteral("will-%1").arg(port));
    QTest::qWait(300);
    Log log({"--port", meter.path(), "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1/w").arg(port)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.on("w/status") == QList<QByteArray>{"online"}; }, kWaitMs));
    EXPECT_EQ(log.stop(SIGKILL), -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return subscriber.on("w/status").endsWith(QByteArray("offline")); }, kWaitMs));
}

TEST_F(NetworkLog, AtTheQueuesBoundTheOldestWaitingRowsGiveWayToTheNewest) {
    Meter meter(scenario("DCV 1.000\nDCV 2.000\n"), "50");
    const quint16 port = freePort();
    auto broker = std::make_unique<Mosquitto>(dir.path(), port);
    ASSERT_TRUE(broker->ready());
    Subscriber subscriber(port, QStringLiteral("q"), QStringLiteral("queue-%1").arg(port));
    QTest::qWait(300);
    Log log({"--port", meter.path(), "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1/q").arg(port), "--mqtt-queue", "100"});
    ASSERT_TRUE(log.waitForRows(10)) << qPrintable(log.err());
    broker->stop(SIGTERM);
    ASSERT_TRUE(log.waitForErr(QStringLiteral("MQTT queue full at 100 rows"))) << qPrintable(log.err());
    ASSERT_TRUE(log.waitForRows(log.rows().size() + 50));
    broker = std::make_unique<Mosquitto>(dir.path(), port);
    ASSERT_TRUE(log.waitForErr(QStringLiteral("older rows were dropped from the MQTT stream"))) << qPrintable(log.err());
    ASSERT_EQ(log.stop(SIGTERM), 0);
    const int lastLogged = numberOf(log.rows().last());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastReceived(subscriber, "q/reading") == lastLogged; }, kWaitMs));

    // In order throughout, one gap where rows were dropped, and the newest arrive.
    int last = 0;
    int gaps = 0;
    for (const QByteArray& payload : subscriber.on("q/reading")) {
        const int no = QJsonDocument::fromJson(payload).object().value(QStringLiteral("no")).toInt();
        if (no <= last) continue;   // a QoS 1 repeat
        gaps += no != last + 1;
        last = no;
    }
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(last, lastLogged);
}

TEST_F(NetworkLog, ATlsBrokerIsUsedWithTheCaThatSignedItAndRefusedWithout) {
    if (!have("openssl")) GTEST_SKIP() << "openssl is not installed";
    // A CA and a broker certificate for localhost, signed by it.
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const auto openssl = [](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(kWaitMs) && p.exitCode() == 0;
    };
    QFile ext(at("ext"));
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=DNS:localhost\n");
    ext.close();
    ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=meterlink-test-ca",
                         "-keyout", at("ca.key"), "-out", at("ca.crt")}));
    ASSERT_TRUE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", at("broker.key"),
                         "-out", at("broker.csr")}));
    ASSERT_TRUE(openssl({"x509", "-req", "-in", at("broker.csr"), "-CA", at("ca.crt"), "-CAkey", at("ca.key"),
                         "-CAcreateserial", "-days", "2", "-out", at("broker.crt"), "-extfile", at("ext")}));
    const quint16 port = freePort();
    QFile config(at("tls.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // As the other brokers: the user that may read dir.
    const passwd* self = ::getpwuid(::getuid());
    config.write(QStringLiteral("listener %1 localhost\nallow_anonymous true\ncafile %2\ncertfile %3\nkeyfile %4\nuser %5\n")
                     .arg(port)
                     .arg(at("ca.crt"), at("broker.crt"), at("broker.key"), QString::fromLocal8Bit(self ? self->pw_name : "root"))
                     .toUtf8());
    config.close();
    Child broker;
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config.fileName()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return portAnswers(port); }, kWaitMs)) << broker.output().constData();

    Meter meter(scenario("DCV 1.000\n"), "10");
    const QString url = QStringLiteral("mqtts://localhost:%1/t").arg(port);
    Log trusted({"--port", meter.path(), "--duration", "2", "--mqtt", url, "--mqtt-ca", at("ca.crt")});
    EXPECT_EQ(trusted.waitForExit(), 0) << qPrintable(trusted.err());
    Log untrusted({"--port", meter.path(), "--duration", "2", "--mqtt", url});
    EXPECT_EQ(untrusted.waitForExit(), 2);
    EXPECT_TRUE(untrusted.err().contains(QStringLiteral("the TLS handshake failed"))) << qPrintable(untrusted.err());
}

struct JsonCase {
    const char* name;
    const char* line;
    QJsonObject expected;
};

class PublishedReading : public NetworkLog, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(PublishedReading, CarriesTheValueInSiUnits) {
    const JsonCase& c = GetParam();
    Meter meter(scenario(c.line), "10");
    const quint16 port = freePort();
    Mosquitto broker(dir.path(), port);
    ASSERT_TRUE(broker.ready());
    Subscriber subscriber(port, QStringLiteral("m"), QStringLiteral("json-%1").arg(port));
    QTest::qWait(300);
    Log log({"--port", meter.path(), "--high", "2", "--low", "0", "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1/m").arg(port)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !subscriber.on("m/reading").isEmpty(); }, kWaitMs)) << qPrintable(log.err());
    const QJsonObject got = QJsonDocument::fromJson(subscriber.on("m/reading").first()).object();
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
        EXPECT_EQ(got.value(it.key()), it.value()) << qPrintable(it.key());
    // ISO 8601 local time with milliseconds and its offset.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"))
                    .match(got.value(QStringLiteral("timestamp")).toString())
                    .hasMatch())
        << qPrintable(got.value(QStringLiteral("timestamp")).toString());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PublishedReading,
    ::testing::Values(
        JsonCase{"millivolts_in_volts", "DCV m 1.234\n",
                 {{"function", "DC"}, {"value", 0.001234}, {"unit", "V"}, {"display", "1.234 mV"},
                  {"range", "auto"}, {"verdict", "pass"}, {"overload", false}}},
        JsonCase{"kilohms_in_ohms_manual_fail", "OHM k 5.600 manual\n",
                 {{"value", 5600.0}, {"unit", QString(QChar(0x03A9))}, {"range", "manual"}, {"verdict", "fail"}}},
        JsonCase{"overload_has_no_value", "OHM k OL\n", {{"value", QJsonValue::Null}, {"overload", true}}}),
    [](const ::testing::TestParamInfo<JsonCase>& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    const char* url;   // %1: the broker's port, %2: a port where nothing listens
    const char* password;   // METERLINK_MQTT_PASSWORD, or null
    int exitCode;
    const char* says;
};

class BrokerAtStart : public NetworkLog, public ::testing::WithParamInterface<StartCase> {};

TEST_P(BrokerAtStart, IsUsableOrTheRunDoesNotStart) {
    const StartCase& c = GetParam();
    Meter meter(scenario("DCV 1.000\n"), "10");
    const quint16 port = freePort();
    Mosquitto broker(dir.path(), port, QStringLiteral("meter"), QStringLiteral("s3cret"));
    ASSERT_TRUE(broker.ready());
    const QString url = QString::fromLatin1(c.url)
                            .replace(QStringLiteral("%1"), QString::number(port))
                            .replace(QStringLiteral("%2"), QString::number(freePort()));
    Log log({"--port", meter.path(), "--duration", "2", "--mqtt", url},
            c.password ? QString::fromLatin1(c.password) : QString());
    EXPECT_EQ(log.waitForExit(), c.exitCode) << qPrintable(log.err());
    EXPECT_TRUE(log.err().contains(QString::fromLatin1(c.says))) << qPrintable(log.err());
    if (c.exitCode == 2) {
        EXPECT_TRUE(log.rows().isEmpty());
        // The reason once, and no word of queuing rows for a broker never used.
        EXPECT_EQ(log.err().count(QString::fromLatin1(c.says)), 1) << qPrintable(log.err());
        EXPECT_FALSE(log.err().contains(QLatin1String("queued"))) << qPrintable(log.err());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, BrokerAtStart,
    ::testing::Values(
        StartCase{"right_password", "mqtt://meter:s3cret@127.0.0.1:%1/b", nullptr, 0, "--duration elapsed"},
        StartCase{"password_from_environment", "mqtt://meter@127.0.0.1:%1/b", "s3cret", 0, "--duration elapsed"},
        StartCase{"wrong_password", "mqtt://meter:wrong@127.0.0.1:%1/b", nullptr, 2, "not authorised"},
        StartCase{"no_credentials", "mqtt://127.0.0.1:%1/b", nullptr, 2, "not authorised"},
        StartCase{"refused", "mqtt://127.0.0.1:%2/b", nullptr, 2, "connection refused"},
        StartCase{"unknown_host", "mqtt://no-such-host.invalid/b", nullptr, 2, "the host no-such-host.invalid is unknown"},
        StartCase{"no_topic_prefix", "mqtt://127.0.0.1:%1", nullptr, 2, "needs a topic prefix"},
        StartCase{"other_scheme", "http://127.0.0.1:%1/b", nullptr, 2, "--mqtt wants mqtt://"},
        StartCase{"wildcard_prefix", "mqtt://127.0.0.1:%1/b/+", nullptr, 2, "wildcards"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
