// The chat window as the journeys reach it: opened from the buddy list as a user opens it, and
// the parts of it a user acts on.
#pragma once

#include <optional>
#include <string>

#include "platform/testing/x_input.h"
#include "tests_journey/journey_client.h"

namespace journey {

// The part of a control inside its window, whose centre a user would point at.
ScreenRect Visible(const Ctrl& c, const ScreenRect& window);

// A path typed into the name field of the open or save dialog titled `title`, then Return;
// true once the dialog has closed.
bool ChooseInDialog(JourneyClient& c, platform::testing::XInput& x, const char* title, const std::string& path);

// The chat with the friend `who` ("李娜(10002)"), opened as a user opens it: a double click on
// the friend's row in the buddy list (waited for, as a new friend's row comes late); the chat
// window once it shows.
std::optional<TopWindow> OpenChat(JourneyClient& c, platform::testing::XInput& x, const std::string& who);

// The chat window's parts a user acts on.
struct ChatParts {
    Node view, input;  // the two rich edits: what was said, above; what is typed, below
    ScreenRect send, picture, file, screenshot;
};
// Waits until the window shows them all.
std::optional<ChatParts> PartsOf(JourneyClient& c, const TopWindow& chat);

// Only what a journey sends waits for anyone: leave messages an earlier journey stored go.
bool ForgetLeaveMessages(services::Server& server);

// The texts the history of the client in `folder` holds (its users' stores) whose body contains
// `part`, read once the client has ended.
int StoredTexts(const std::string& folder, const std::string& part);

}  // namespace journey
