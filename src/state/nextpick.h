#pragma once

#include <QString>

namespace tarvelo {

// A track picked ahead to follow the current one, with the play mode it was picked by. It
// stands only while the playlist still holds that path at that position and the mode is the
// same.
struct NextPick
{
    int index = 0; // 1-based playlist position
    QString path;
    bool random = false;
    bool singleLoop = false;
};

} // namespace tarvelo
