#pragma once

namespace tarvelo::ui {

class MainWindow;

// Gives the controls that show no caption of their own a name a screen reader can speak, in
// the program's language: the progress slider, the list box and the volume bar. Their values
// (the slider's percentage, the bar's position) are read from the controls themselves.
void nameUncaptionedControls(MainWindow &window);

} // namespace tarvelo::ui
