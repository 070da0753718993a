// The buddy list's own user signed in on the IM server with friends of the default group, in a
// program folder of the test's own (the product's skins linked in), on the headless display;
// and the history store filled the way the chat plug-in writes it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corekit/runtime.h"
#include "corekit/testing/notification_recorder.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/wirelink/testing/im_testbed.h"
#include "palaver/wire_formats.h"
#include "palbook/tests/client_fixture.h"
#include "platform/controls/richedit/rtf.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace palbook::history::testing {

// One message as the chat plug-in stores it.
struct StoredMessage {
    StoredMessage(std::string text = {}, std::vector<palaver::ObjItem> objs = {},
                  std::vector<std::pair<int, std::string>> pics = {})
        : typed(std::move(text)), objects(std::move(objs)), pictures(std::move(pics)) {}
    std::string typed;                          // the text, before escaping
    std::vector<palaver::ObjItem> objects;
    std::vector<std::pair<int, std::string>> pictures;  // cp, "{\pict...}" group
    bool leave = false;                          // stored as a leave-message envelope
};

// A "{\pict...}" group of a w x h picture of one colour, as the chat cuts it from its input.
inline std::string PictureGroup(int w, int h, uint32_t bgra) {
    platform::controls::rtf::Document doc;
    platform::controls::rtf::Piece piece;
    piece.kind = platform::controls::rtf::Piece::kPicture;
    piece.picture.width = w;
    piece.picture.height = h;
    piece.picture.pixels.assign(static_cast<size_t>(w) * h, bgra);
    doc.pieces.push_back(piece);
    const auto groups = palaver::ExtractPictureGroups(platform::controls::rtf::Write(doc));
    return groups.empty() ? std::string() : groups.front();
}

// "{\rtf1 ...}" of plain text in the chat's font.
inline std::string RtfOf(const std::string& text) {
    platform::controls::rtf::Document doc;
    platform::controls::rtf::Piece piece;
    piece.text = text;
    doc.pieces.push_back(piece);
    return platform::controls::rtf::Write(doc);
}

// Writes a message between `from` and `to` into the store; its id.
inline std::string WriteMessage(TMsgHistory& store, int from, int to, const StoredMessage& m, int dir = 1,
                                const char* date = "2026-12-15 10:00:00") {
    std::vector<palaver::ImgItem> imgs;
    const std::string msgGuid = palaver::NewId();
    for (const auto& [cp, group] : m.pictures) {
        palaver::ImgItem img{msgGuid, palaver::NewId(), cp};
        store.InsertRtfImg(img.imgGuid.c_str(), group.c_str());
        imgs.push_back(img);
    }
    const std::string rtf = RtfOf(m.typed);
    std::string body;
    if (m.leave)
        body = palaver::BuildLeaveEnvelope(msgGuid, date,
                                           palaver::BuildLeaveInnerBody(palaver::BuildObjListText(m.objects), rtf));
    else
        body = palaver::BuildBodyDocument(palaver::BuildObjListText(m.objects), palaver::BuildImgListText(imgs), rtf);
    const std::string id = palaver::NewId();
    store.Insert(id.c_str(), date, dir, from, to, body.c_str());
    return id;
}

class SignedInTest : public ::testing::Test {
protected:
    void SetUp() override {
        palbook::testing::LinkProductSkins(folder.Path());
        ::Initialize(0);
        VnrInitialize(0);
        a = bed.AddAccount("anna", "pw-anna", "安娜", "Alpha Ltd");
        b = bed.AddAccount("bert", "pw-bert", "伯特", "北京公司");
        c = bed.AddAccount("cora", "pw-cora", "Cora Lee", "Zeta Inc");
        ASSERT_TRUE(bed.im().MakeFriends(a, b));
        ASSERT_TRUE(bed.im().MakeFriends(a, c));
        wirelink::detail::ProcessClient().SetDataRoot(bed.DataRoot() + "/users");
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "anna", "pw-anna"), TNW_LOGIN_OK);
    }
    void TearDown() override {
        TNW_Logout();
        platform::ui::PumpPending();
        VnrUninitialize();
        ::Uninitialize();
    }
    static void Settle() {
        for (int i = 0; i < 50 && platform::ui::PumpPending() > 0; ++i) {
        }
    }
    void Advance(uint64_t ms) {
        display.clock.Advance(ms);
        Settle();
    }

    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedProgramFolder folder;
    wirelink::testing::ImTestBed bed;
    int a = 0, b = 0, c = 0;
};

}  // namespace palbook::history::testing
