#pragma once

// The sound server as pactl shows it: the default sink's level and mute, and the streams
// playing into it. Each call takes the server to ask: empty for the one the environment names
// (the test desktop's, or PULSE_SERVER's), or an address such as PrivateServer::address().

#include "systemdesktop.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarvelo::testing {

// Runs pactl with `args` on `server`. pactl runs in the C locale: its output is parsed, and
// would be translated in another one.
CommandResult pactl(const QStringList &args, const QByteArray &server = {});

// The raw level of each channel of the default sink, in the sink's channel order; empty when
// it cannot be read.
std::vector<int> sinkVolume(const QByteArray &server = {});
// The first channel of the default sink; -1 when it cannot be read.
int sinkLevel(const QByteArray &server = {});
// Whether the default sink is muted; nothing when it cannot be read.
std::optional<bool> sinkMuted(const QByteArray &server = {});

// Sets every channel of the default sink to the raw `level`.
void setSinkVolume(int level, const QByteArray &server = {});
// Sets the default sink's two channels.
void setSinkVolume(int left, int right, const QByteArray &server = {});
void setSinkMute(bool on, const QByteArray &server = {});

struct SinkInput
{
    QString index;
    bool corked = false;
    QString application; // application.name
};
// Every sink input, as `pactl list sink-inputs` lists them.
QList<SinkInput> sinkInputs(const QByteArray &server = {});
// The sink inputs of the services (application "Tarvelo"): whether the first is corked, and
// how many there are.
std::optional<bool> sinkInputCorked();
int sinkInputCount();

// Whether the sound server is PipeWire's pulse server. It gives each client a view of the
// streams and the default sink of its own, which follows the graph a moment later, so one
// client never sees another's change at once.
bool onPipeWire();

// Sets the test sink to 100 % and unmuted, so that recordings hear what is played.
void resetTestSink();

} // namespace tarvelo::testing
