/*
 * Declares the folders as volumes in command-line order, before the application object is built,
 * and then runs it. The first folder that cannot be declared ends the program with its exit
 * status.
 */
#include "app/ConverterMain.h"

#include "app/CConverterApp.h"
#include "platform/filemanager/FileManager.h"

int RunConverter(const std::vector<std::string>& folders, std::ostream& err) {
    for (const std::string& folder : folders) {
        if (FM::DeclareVolume(folder) == 0) {
            err << kProgramName << ": no such folder: " << folder << "\n";
            return kExitBadArguments;
        }
    }
    CConverterApp app;
    if (!app.Run()) {
        err << kProgramName << ": cannot start: " << app.GetStartupError() << "\n";
        return kExitCannotStart;
    }
    return kExitOK;
}
