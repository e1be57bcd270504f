#pragma once

#include <string>

/** What every program of the package answers to --version: its name and version on the
    first line (scripts and help2man read that line), then the copyright and licence. */
inline std::string versionText (const char* programName, const char* version)
{
    return std::string (programName) + " " + version + "\n"
           "Copyright (C) 2026 Ombrelux\n"
           "License GPLv3+: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}
