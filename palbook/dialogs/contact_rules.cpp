/*
 * Turns what the contact dialogs hold into refusals, directory queries and display texts, working
 * on plain values alone. A search runs from a FindForm through QueryAt, which gives a query, a
 * message or neither. The reply goes through ParseFindReply, and the caller must hand the page's
 * lastPage to FindPaging::OnAnswer, or Next cannot tell that the end is reached. Between steps
 * FindPaging keeps just the offset and that flag, so each query is built from the form passed in
 * at that moment. The remaining functions keep no state.
 */
#include "palbook/dialogs/contact_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "corekit/markup.h"
#include "palbook/rules.h"

namespace palbook {

const char* AddFriendRefusal(const std::set<int>& friends, int selfId, int userId) {
    // The test is >=, so the 120th friend can still be added and the 121st is refused. The limit
    // comes first: with a full list even one's own number gets the limit message.
    if (friends.size() >= kMaxFriends) return "已达到好友上限，无法添加好友！";
    if (userId == selfId) return "不能添加自己为好友";
    if (friends.count(userId)) return "此用户已是你的联系人";
    if (userId == 0) return "请重新查询";
    return nullptr;
}

std::string VerificationText(const std::string& typed) {
    return typed.empty() ? std::string("添加好友请求:") : typed;
}

// ---- find contacts ------------------------------------------------------------------------

FindStep FindPaging::QueryAt(const FindForm& form) const {
    FindStep step;
    FindQuery query;
    query.kind = form.mode;
    query.offset = offset_;
    query.count = kFindAsked;
    switch (form.mode) {
    case 0: {
        // A number is one user: no page, no count, no online choice. Blanks around it are the
        // paste's, not the user's; anything else that is not a digit would be searched as some
        // other number (atoi stops at it) and find nobody, or the wrong user, without a word.
        const size_t first = form.number.find_first_not_of(" \t");
        // npos means the field is empty or all blanks. The step then carries just a message, so
        // nothing is sent.
        if (first == std::string::npos) {
            step.message = "请输入一个Lumora号";
            return step;
        }
        const std::string digits = form.number.substr(first, form.number.find_last_not_of(" \t") + 1 - first);
        // Digits beyond a number's range are no number either: cut down to one, they would name
        // some other user.
        int number = 0;
        // The value, the stop position and the error are all checked below: a number too large for
        // int sets the error and leaves number at 0.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The digit test is needed besides the parse, since from_chars accepts a leading minus:
        // "-5" would otherwise pass as a number.
        if (digits.find_first_not_of("0123456789") != std::string::npos || error != std::errc() ||
            end != digits.data() + digits.size()) {
            step.message = "请输入由数字组成的Lumora号";
            return step;
        }
        query.numberKey = number;
        query.offset = 0;
        query.count = 0;
        break;
    }
    case 1:
        if (form.keyword.empty()) {
            step.message = "请输入关键字";
            return step;
        }
        query.textKey = form.keyword;
        // Mode 0 has no online box, so the boxes are numbered one behind the modes: mode 1 reads
        // online[0], mode 3 reads online[2].
        query.online = form.online[0] ? 1 : 0;
        break;
    case 2:
        query.numberKey = form.subclass;
        query.online = form.online[1] ? 1 : 0;
        break;
    case 3:
        query.online = form.online[2] ? 1 : 0;
        break;
    default:
        return step;
    }
    step.query = query;
    return step;
}

FindStep FindPaging::Search(const FindForm& form) {
    // The flag must be cleared with the offset, or the last page of an earlier search would block
    // Next in this one.
    offset_ = 0;
    lastPage_ = false;
    return QueryAt(form);
}

FindStep FindPaging::Next(const FindForm& form) {
    if (lastPage_) return FindStep{std::nullopt, "已经是最后一页"};
    // Moves by the ten users shown, not the eleven asked for: the eleventh user of the first page,
    // at offset 10, becomes the first user of the second.
    offset_ += kFindShown;
    if (form.mode == 0) return FindStep{};
    return QueryAt(form);
}

FindStep FindPaging::Previous(const FindForm& form) {
    if (offset_ < 1) return FindStep{std::nullopt, "已经是第一页"};
    offset_ = std::max(0, offset_ - kFindShown);
    if (form.mode == 0) return FindStep{};
    return QueryAt(form);
}

std::optional<FindPage> ParseFindReply(const std::string& doc) {
    // The whole document is parsed, however long: a page of long product texts still shows.
    corekit::CMarkup markup;
    if (!markup.SetDoc(doc.c_str()) || !markup.FindElem()) return std::nullopt;
    FindPage page;
    // A document that parses but has no row is a valid answer with no users: an empty last page,
    // not nullopt, so the dialog clears its list.
    if (!markup.FindChildElem("row")) return page;
    markup.IntoElem();
    int users = 0;
    if (markup.FindChildElem("userinfo")) {
        markup.IntoElem();
        while (markup.FindChildElem("user")) {
            ++users;
            // The eleventh user is counted but not kept. With users 1 to 11 in the document, rows
            // holds 10 down to 1 and lastPage is false.
            if (users > kFindShown) continue;
            FoundUser user;
            user.idText = static_cast<const char*>(markup.GetChildAttrib("userid"));
            user.id = std::atoi(user.idText.c_str());
            user.company = static_cast<const char*>(markup.GetChildAttrib("companyname"));
            user.product = static_cast<const char*>(markup.GetChildAttrib("product"));
            page.rows.insert(page.rows.begin(), std::move(user));
        }
    }
    page.lastPage = users <= kFindShown;
    return page;
}

// ---- user details --------------------------------------------------------------------------

UserTexts UserDetailTexts(const UserRecord& user, const std::string& industry, const std::string& subclass) {
    UserTexts texts;
    texts.name = user.name + "(" + std::to_string(user.id) + ")";
    texts.sex = user.sex ? "男" : "女";
    texts.company = user.company;
    texts.industry = industry + ">>" + subclass;
    texts.email = user.email;
    texts.mobile = user.mobile;
    texts.homePage = user.homePage;
    texts.address = user.address;
    return texts;
}

std::string HomePageTarget(const std::string& homePage, const std::string& makerSite) {
    if (!WebOrigin(homePage).empty()) return homePage;
    if (!WebOrigin(makerSite).empty()) return makerSite;
    return std::string();
}

// ---- avatar ----------------------------------------------------------------------------------

FacePlacement FitFaceCopy(int width, int height, int box) {
    FacePlacement placed;
    // A size or box of zero or less gives an all-zero placement, which also keeps the division
    // below away from zero.
    if (width <= 0 || height <= 0 || box <= 0) return placed;
    const int longer = std::max(width, height);
    placed.cx = width;
    placed.cy = height;
    if (longer > box) {
        // The product is taken in 64 bits so that a huge picture cannot overflow it. For 400 x 100
        // in a box of 32 this gives 32 x 8 at (0, 12); for 1000 x 10 the height would divide to 0
        // and is held at 1.
        placed.cx = std::max(1, static_cast<int>(static_cast<long long>(width) * box / longer));
        placed.cy = std::max(1, static_cast<int>(static_cast<long long>(height) * box / longer));
    }
    placed.x = (box - placed.cx) / 2;
    placed.y = (box - placed.cy) / 2;
    return placed;
}

}  // namespace palbook
