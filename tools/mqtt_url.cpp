#include "mqtt_url.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

// A topic is a string with a 16-bit length.
constexpr qsizetype kMaxTopicBytes = 65535;

}  // namespace

QString MqttTarget::where() const {
    return QStringLiteral("%1://%2:%3/%4").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), host).arg(port).arg(prefix);
}

std::optional<MqttTarget> parseMqttUrl(const QString& text, const QString& envPassword, QString& why) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))) {
        why = QStringLiteral("--mqtt wants mqtt://[USER[:PASSWORD]@]HOST[:PORT]/TOPIC-PREFIX (or mqtts://), not '%1'")
                  .arg(text);
        return std::nullopt;
    }
    MqttTarget t;
    t.tls = scheme == QLatin1String("mqtts");
    t.host = url.host();
    if (t.host.isEmpty()) {
        why = QStringLiteral("--mqtt needs the broker's host: mqtt://HOST/TOPIC-PREFIX");
        return std::nullopt;
    }
    t.port = url.port(t.tls ? 8883 : 1883);
    if (t.port <= 0) {
        why = QStringLiteral("--mqtt: the broker's port must be from 1 to 65535");
        return std::nullopt;
    }
    t.user = url.userName(QUrl::FullyDecoded);
    if (!url.password().isNull()) {
        t.password = url.password(QUrl::FullyDecoded);
        t.hasPassword = true;
    } else if (!envPassword.isNull() && !t.user.isEmpty()) {
        t.password = envPassword;
        t.hasPassword = true;
    }
    if (t.hasPassword && t.user.isEmpty()) {
        why = QStringLiteral("--mqtt: a password needs a user name: mqtt://USER:PASSWORD@HOST/TOPIC-PREFIX");
        return std::nullopt;
    }
    if (url.hasQuery() || url.hasFragment()) {
        why = QStringLiteral("--mqtt: a topic prefix may not hold '?' or '#'");
        return std::nullopt;
    }
    // Decoded by hand: QUrl turns bytes that are not UTF-8 into U+FFFD, and
    // a topic that differs from the one asked for reaches no subscriber.
    const QByteArray rawPrefix = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString prefix = utf8(rawPrefix);
    if (utf8.hasError()) {
        why = QStringLiteral("--mqtt: the topic prefix is not valid UTF-8");
        return std::nullopt;
    }
    while (prefix.startsWith(QLatin1Char('/'))) prefix.remove(0, 1);
    while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    if (prefix.isEmpty()) {
        why = QStringLiteral("--mqtt needs a topic prefix after the host: mqtt://HOST/bench1");
        return std::nullopt;
    }
    // Wildcards subscribe; a topic that is published to may not hold them.
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')) || prefix.contains(QChar(0))) {
        why = QStringLiteral("--mqtt: the topic prefix may not hold the wildcards '+' or '#'");
        return std::nullopt;
    }
    // Brokers keep topics under '$' for themselves and drop what clients publish there.
    if (prefix.startsWith(QLatin1Char('$'))) {
        why = QStringLiteral("--mqtt: a topic prefix may not start with '$' (the broker's own topics)");
        return std::nullopt;
    }
    t.prefix = prefix;
    // The longest topic published to is PREFIX/reading.
    if (t.reading().toUtf8().size() > kMaxTopicBytes) {
        why = QStringLiteral("--mqtt: the topic prefix is too long (%1 bytes); a topic holds at most %2")
                  .arg(prefix.toUtf8().size())
                  .arg(kMaxTopicBytes);
        return std::nullopt;
    }
    return t;
}
