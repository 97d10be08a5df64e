// newcd: qvcd new FOLDER, a complete source folder to start a CD from: the
// demo's layout with placeholder pictures and texts ("My Game"), one install
// type, the launcher, fonts, and no palette (qvcd build makes it from the
// pictures). qvcd build turns it as it is into a CD that qvlint finds clean.
#pragma once

#include <string>

// Makes the folder (which must not exist, or be empty). 0, or 1 with a
// message on standard error.
int cd_new(const std::string& folder, bool quiet);
