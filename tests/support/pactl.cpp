/*
 * Wraps the pactl command line. Each helper builds its arguments, runs pactl in the C locale on an
 * optional server, and parses the printed text into levels, mute flags or sink input records. The
 * helpers that change state ignore pactl's result. The service queries filter the input list by
 * application name.
 */
#include "pactl.h"

#include <QRegularExpression>

namespace tarvelo::testing {

namespace {

const QString kDefaultSink = QStringLiteral("@DEFAULT_SINK@");

// The sink inputs of the services' own client.
QList<SinkInput> serviceSinkInputs()
{
    QList<SinkInput> inputs = sinkInputs();
    // Inputs that printed no application.name keep an empty name, so they are dropped as well.
    inputs.removeIf([](const SinkInput &s) { return s.application != QLatin1String("Tarvelo"); });
    return inputs;
}

} // namespace

CommandResult pactl(const QStringList &args, const QByteArray &server)
{
    QStringList all = args;
    if (!server.isEmpty())
        all = QStringList { QStringLiteral("-s"), QString::fromUtf8(server) } + args;
    // pactl gets ten seconds, with LC_ALL=C passed as an extra environment entry.
    return runCommand(QStringLiteral("pactl"), all, 10000, { QStringLiteral("LC_ALL=C") });
}

std::vector<int> sinkVolume(const QByteArray &server)
{
    // "Volume: front-left: 65536 / 100% / 0.00 dB,   front-right: 65536 / ...", then a line
    // with the balance.
    const QString out = pactl({ QStringLiteral("get-sink-volume"), kDefaultSink }, server)
                            .out.section(QLatin1Char('\n'), 0, 0);
    // Each match captures the raw number before a channel's first slash, so the example line
    // yields {65536, 65536}.
    static const QRegularExpression channel(QStringLiteral("[\\w-]+: (\\d+) /"));
    std::vector<int> levels;
    for (auto it = channel.globalMatch(out); it.hasNext();)
        levels.push_back(it.next().captured(1).toInt());
    return levels;
}

int sinkLevel(const QByteArray &server)
{
    const std::vector<int> levels = sinkVolume(server);
    // Returns -1 when no channel was parsed, for instance when pactl failed or printed nothing.
    return levels.empty() ? -1 : levels.front();
}

std::optional<bool> sinkMuted(const QByteArray &server)
{
    const QString out = pactl({ QStringLiteral("get-sink-mute"), kDefaultSink }, server).out;
    // Any other output, such as an error message, yields nothing.
    if (out.contains(QLatin1String("Mute: yes")))
        return true;
    if (out.contains(QLatin1String("Mute: no")))
        return false;
    return std::nullopt;
}

void setSinkVolume(int level, const QByteArray &server)
{
    pactl({ QStringLiteral("set-sink-volume"), kDefaultSink, QString::number(level) }, server);
}

void setSinkVolume(int left, int right, const QByteArray &server)
{
    pactl({ QStringLiteral("set-sink-volume"), kDefaultSink, QString::number(left),
            QString::number(right) },
          server);
}

void setSinkMute(bool on, const QByteArray &server)
{
    pactl({ QStringLiteral("set-sink-mute"), kDefaultSink,
            on ? QStringLiteral("1") : QStringLiteral("0") },
          server);
}

QList<SinkInput> sinkInputs(const QByteArray &server)
{
    QList<SinkInput> inputs;
    const QString out =
        pactl({ QStringLiteral("list"), QStringLiteral("sink-inputs") }, server).out;
    // The pattern must match the whole trimmed line, so the name is captured without its quotes.
    static const QRegularExpression application(QStringLiteral("^application\\.name = \"(.*)\"$"));
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Sink Input #"))) {
            // mid(12) drops the 12 characters of "Sink Input #": "Sink Input #42" gives the index
            // "42".
            inputs.append({ t.mid(12), false, {} });
        } else if (inputs.isEmpty()) {
            continue;
        } else if (t.startsWith(QLatin1String("Corked:"))) {
            // Only a value ending in "yes" counts as corked.
            inputs.last().corked = t.endsWith(QLatin1String("yes"));
        } else if (const auto m = application.match(t); m.hasMatch()) {
            inputs.last().application = m.captured(1);
        }
    }
    return inputs;
}

std::optional<bool> sinkInputCorked()
{
    const QList<SinkInput> inputs = serviceSinkInputs();
    if (inputs.isEmpty())
        return std::nullopt;
    // Only the first service input is looked at; with several, the others are ignored.
    return inputs.first().corked;
}

int sinkInputCount()
{
    return static_cast<int>(serviceSinkInputs().size());
}

bool onPipeWire()
{
    // Always asks the server the environment names, never a given one.
    return pactl({ QStringLiteral("info") }).out.contains(QLatin1String("on PipeWire"));
}

void resetTestSink()
{
    const QString sink = QStringLiteral("tarvelo_test");
    // Acts on the environment's server. The default sink is set first, and the volume and mute
    // calls name the sink directly.
    pactl({ QStringLiteral("set-default-sink"), sink });
    pactl({ QStringLiteral("set-sink-volume"), sink, QStringLiteral("100%") });
    pactl({ QStringLiteral("set-sink-mute"), sink, QStringLiteral("0") });
}

} // namespace tarvelo::testing
