// The module's one export: the main program opens the posting wizard with its session id.
#include <exception>

#include "platform/base/paths.h"
#include "poster/forms/wizard.h"
#include "poster/password_seal.h"
#include "poster/poster_service_client.h"

extern "C" __attribute__((visibility("default"))) int Poster(const char* sessionId) {
    const std::string folder = platform::ProgramFolder();
    // While the wizard shows, an error in any of its windows' events is a Poster.log line and
    // that event ends; the wizard goes on.
    poster::forms::SetFormExceptionSink([folder](const std::string& what) { poster::AppendPosterLog(folder, what); });
    try {
        poster::forms::TWizardSettings settings;
        settings.serviceBase = poster::TPosterService::BaseFromSettings(folder);
        settings.baseFolder = folder;
        settings.keyFile = poster::TPasswordSeal::DefaultKeyFile();
        poster::forms::TFormMain wizard(sessionId ? sessionId : "", std::move(settings));
        wizard.Run();
    } catch (const std::exception& e) {
        // An error of the module's windows is a Poster.log line, never a message box.
        poster::AppendPosterLog(folder, e.what());
    } catch (...) {
        poster::AppendPosterLog(folder, "unknown error");
    }
    poster::forms::SetFormExceptionSink(nullptr);
    return 0;
}
