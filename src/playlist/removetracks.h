#pragma once

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::playlist {

// Removes the selected row's track; nothing when no row is selected. The current track stays
// the current one when another track goes. When the current track itself goes, the track
// that moved into its place (or the new last track) becomes current: playing, it starts from
// its beginning; paused or stopped, the player is left stopped. Removing the only track
// stops playback and opens the add dialog. Afterwards the row where the removed track was
// is selected (the last row when it was the last).
void removeTrackCommand(AppContext &ctx);

// Asks whether to empty the playlist (not when it is already empty); on OK stops playback,
// empties the list and the playlist, shows "播放", puts the slider at 0 and track 1 as the
// current one, and opens the add dialog. The tray tip and the focus stay as they were.
void resetPlaylistCommand(AppContext &ctx);

} // namespace tarvelo::playlist
