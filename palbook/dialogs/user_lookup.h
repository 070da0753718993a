// What the details window and the hover card read of a user, and how they open a home page.
// The lookup is a seam: tests give records of their own.
#pragma once

#include <memory>
#include <string>

#include "palbook/dialogs/contact_rules.h"

namespace palbook {

class UserLookup {
public:
    virtual ~UserLookup() = default;
    // wirelink's record; an empty one (id 0) when it holds none.
    virtual UserRecord Read(int userId);
    // The face picture's path for the signed-in user looking at `userId`; empty when none.
    virtual std::string Face(int userId);
    // The names of the user's industry class and sub-class, each cut before its "#".
    virtual void Industry(int userId, std::string* industry, std::string* subclass);
    // The signed-in user.
    virtual int SelfId();
    // Opens what `HomePageTarget` makes of the page with the maker's site of the settings.
    virtual void OpenHomePage(const std::string& homePage);
};

// The lookup a window uses when it was given none.
std::shared_ptr<UserLookup> DefaultUserLookup();

}  // namespace palbook
