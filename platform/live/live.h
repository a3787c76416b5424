// Entry points of the live platform beyond the shared platform interface.
#pragma once

namespace vantor {

// Shows the options dialog and fills the Settings. False when it was closed
// without START.
bool live_options_dialog(int argc, char** argv);

} // namespace vantor
