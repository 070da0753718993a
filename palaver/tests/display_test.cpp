// The display of messages in a test chat window: own and received messages with their headers,
// objects and placeholders, the history row, and what replaces a placeholder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "palaver/testing/chat_bed.h"
#include "palaver/testing/display_skin.h"
#include "palaver/wire_formats.h"
#include "platform/testing/trace_capture.h"

namespace {

using palaver::PalaverService;
using palaver::tagCHAT_OBJ;
using palaver::TChatSession;
using palaver::testing::ChatBed;
using palaver::testing::TestChatWindow;
using platform::com::ComPtr;

// What the view holds at a position: the text character, or the picture path of an object.
struct Shown {
    bool object = false;
    std::string path;  // the service's picture; empty for another object
    COLORREF header = CLR_INVALID;
};

class Display : public ChatBed {
protected:
    void SetUp() override {
        ChatBed::SetUp();
        ASSERT_TRUE(palaver::testing::WriteDisplaySkin(*service_));
        session_ = service_->GetSession(friend_);
        session_->window = &window_;
    }
    void TearDown() override {
        session_->window = nullptr;
        ChatBed::TearDown();
    }
    std::string Picture(const std::string& name, COLORREF colour) {
        const std::string path = config_.File(name);
        EXPECT_TRUE(palaver::testing::SaveSolid(path, colour, platform::gfx::PictureFormat::Png));
        return path;
    }
    // A picture as the sender's input writes it: its RTF group.
    std::string PictureGroup() {
        COleRichEditCtrl* input = window_.InputEdit();
        input->SetWindowText("");
        window_.Animator()->InsertPicture(input->m_hWnd, Picture("sent.png", RGB(1, 2, 3)).c_str(), 0, 0, 0);
        CString rtf;
        input->StreamOutToStringA(rtf);
        input->SetWindowText("");
        return palaver::ExtractPictureGroups(static_cast<const char*>(rtf)).at(0);
    }
    // The object at cp of an edit, as the window's service made it.
    Shown At(COleRichEditCtrl* edit, long cp) {
        Shown s;
        auto ole = ComPtr<IRichEditOle>::Adopt(edit->GetIRichEditOle());
        for (LONG i = 0; ole && i < ole->GetObjectCount(); ++i) {
            REOBJECT reo{};
            reo.cbStruct = sizeof reo;
            if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ))) continue;
            auto object = ComPtr<IOleObject>::Adopt(reo.poleobj);
            if (reo.cp != cp) continue;
            s.object = true;
            char path[260] = {};
            if (window_.Animator() && window_.Animator()->GetObjectInfo(object.Get(), path, sizeof path, nullptr, nullptr) == S_OK)
                s.path = path;
        }
        return s;
    }
    std::string Text(COleRichEditCtrl* edit, long from, long to) {
        edit->SetSel(from, to);
        return static_cast<const char*>(edit->GetSelText());
    }
    COLORREF ColourAt(long cp) {
        COleRichEditCtrl* view = window_.ViewEdit();
        view->SetSel(cp, cp + 1);
        CHARFORMAT2A f{};
        f.cbSize = sizeof f;
        view->SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
        return f.crTextColor;
    }
    // The character position of a text: a double-byte character is one position.
    long Find(COleRichEditCtrl* edit, const char* text) {
        const std::string all = Text(edit, 0, -1);
        const size_t at = all.find(text);
        if (at == std::string::npos) return -1;
        long cp = 0;
        for (size_t i = 0; i < at; ++i, ++cp)
            if (static_cast<unsigned char>(all[i]) >= 0x81 && i + 1 < at) ++i;
        return cp;
    }
    std::string Body(const std::vector<palaver::ObjItem>& objs, const std::vector<palaver::ImgItem>& imgs,
                     const std::string& rtf) {
        return palaver::BuildBodyDocument(palaver::BuildObjListText(objs), palaver::BuildImgListText(imgs), rtf);
    }
    static palaver::ObjItem Obj(const char* id, int cp, const char* name, int sysflag, int sysid) {
        palaver::ObjItem o;
        o.ctxGuid = "M-IN";
        o.objGuid = id;
        o.cp = cp;
        o.name = name;
        o.sysflag = sysflag;
        o.sysid = sysid;
        return o;
    }

    TestChatWindow window_;
    TChatSession* session_ = nullptr;
};

TEST_F(Display, OwnMessageShowsTheHeaderTheTextAndTheObjectsWhereTheyWere) {
    COleRichEditCtrl* input = window_.InputEdit();
    const std::string file = Picture("photo.png", RGB(0x30, 0x60, 0x90));
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);  // as most pictures are: any local user may read them
    input->SetWindowText("abcd");
    ASSERT_EQ(window_.Animator()->InsertPicture(input->m_hWnd, service_->EmoticonPicture(12).c_str(), 2, 1, 12), S_OK);
    ASSERT_EQ(window_.Animator()->InsertPicture(input->m_hWnd, file.c_str(), 5, 0, 0), S_OK);  // "ab☺cd▣"

    ASSERT_EQ(service_->CollectInputObjects(session_, "M-OWN"), 2);
    ASSERT_EQ(session_->objs.size(), 2u);
    EXPECT_EQ(session_->waitingObjs.size(), 1u);  // only the file waits: the emoticon is never sent
    const tagCHAT_OBJ& copied = *session_->objs.back();
    EXPECT_EQ(copied.cp, 5);
    EXPECT_EQ(copied.path, service_->Settings().sendDir + "/" + copied.objGuid + ".png");
    EXPECT_TRUE(std::filesystem::exists(copied.path)) << "the file goes to the send folder";
    struct stat copy {};
    ASSERT_EQ(stat(copied.path.c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 0777, 0600u) << "the sender's copy is hers alone, as all she keeps";
    EXPECT_FALSE(std::filesystem::exists(service_->Settings().sendDir + "/" + session_->objs.front()->objGuid + ".gif"))
        << "a built-in emoticon is not copied";

    // A buffer too short for the list is left as it was; the count comes all the same.
    char shortBuffer[16] = "untouched";
    EXPECT_EQ(service_->BuildObjList(session_, shortBuffer, sizeof shortBuffer, "M-OWN"), 2);
    EXPECT_STREQ(shortBuffer, "untouched");
    std::vector<char> list(10240);
    EXPECT_EQ(service_->BuildObjList(session_, list.data(), static_cast<int>(list.size()), "M-OWN"), 2);
    EXPECT_NE(std::string(list.data()).find(copied.objGuid), std::string::npos);

    EXPECT_EQ(service_->RemoveAnimatorObjects(session_), 2);
    service_->ShowOwnMessage(session_, "M-OWN", "2013-5-7 9:3:2");
    COleRichEditCtrl* view = window_.ViewEdit();
    const long header = Find(view, "爱丽丝  2013-5-7 9:3:2");
    ASSERT_GE(header, 0);
    EXPECT_EQ(ColourAt(header), TestChatWindow::kOwnHeader);
    const long base = Find(view, "ab");
    ASSERT_GT(base, header);
    EXPECT_EQ(At(view, base + 2).path, service_->EmoticonPicture(12));
    EXPECT_EQ(At(view, base + 5).path, copied.path);
    EXPECT_EQ(Text(view, base + 3, base + 5), "cd");
    EXPECT_EQ(session_->shownObjs.size(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return window_.scrolls == 1; }));
}

TEST_F(Display, ReceivedMessageIsStoredAndShowsItsPlaceholders) {
    const std::string body = Body({Obj("OBJ-SMILE", 1, "", 1, 12), Obj("OBJ-FILE", 3, "c:\\users\\me\\a.png", 0, 0),
                                   Obj("OBJ-GONE", 6, "", 1, 99)},
                                  {palaver::ImgItem{"M-IN", "IMG-1", 5}}, "x_hty & <z>");
    service_->ShowReceivedMessage(friend_, session_, body.c_str(), "2013-5-7 9:3:2", 0);

    TMsgHistory history;
    std::vector<std::string> ids;
    ASSERT_EQ(history.QueryGuids(friend_, &ids), 1);
    EXPECT_EQ(ids[0].size(), 36u);
    __HISTORY_WRAP row;
    ASSERT_EQ(history.QueryHistory(ids[0].c_str(), &row, kHistoryWrapSize), 1);
    EXPECT_EQ(row.body, body);
    EXPECT_EQ(row.senderId, friend_);

    COleRichEditCtrl* view = window_.ViewEdit();
    const long header = Find(view, "鲍勃  2013-5-7 9:3:2");
    ASSERT_GE(header, 0);
    EXPECT_EQ(ColourAt(header), TestChatWindow::kFriendHeader);
    const long base = Find(view, "x");
    ASSERT_GT(base, header);
    // The text as sent ("_ht" stays "_t"), with pictures first, then objects at their places.
    EXPECT_EQ(At(view, base + 1).path, service_->EmoticonPicture(12)) << "a built-in emoticon shows at once";
    EXPECT_EQ(At(view, base + 3).path, service_->ReceivingPicture());
    EXPECT_EQ(At(view, base + 5).path, service_->ReceivingPicture());
    EXPECT_EQ(At(view, base + 6).path, service_->FailurePicture()) << "a missing emoticon shows the failure";
    EXPECT_EQ(session_->receivingObjs.size(), 3u);
    EXPECT_EQ(session_->receivingImgs.size(), 1u);
    EXPECT_EQ(session_->receivingObjs.back()->path, "") << "no sender folder in a record";
    EXPECT_EQ(session_->receivingObjs.front()->msgGuid, "M-IN");

    // The picture fails: its placeholder becomes the failure picture, the next character stays.
    const std::string after = Text(view, base + 6, base + 8);
    EXPECT_EQ(service_->ShowPictureFailed(session_, "IMG-1"), 1);
    EXPECT_EQ(At(view, base + 5).path, service_->FailurePicture());
    EXPECT_EQ(Text(view, base + 6, base + 8), after);
    // The object file arrives: its placeholder becomes the file.
    const std::string arrived = Picture("arrived.png", RGB(0x10, 0x80, 0x10));
    EXPECT_EQ(service_->ReplaceOleObj(session_, arrived.c_str(), "OBJ-FILE"), 1);
    EXPECT_EQ(At(view, base + 3).path, arrived);
    EXPECT_EQ(service_->ReplaceOleObj(session_, arrived.c_str(), "OBJ-UNKNOWN"), 0);
    EXPECT_EQ(service_->RemoveReceivingObject(session_, "OBJ-FILE"), 1);
    EXPECT_EQ(service_->RemoveReceivingObject(session_, "OBJ-FILE"), 0);
    EXPECT_EQ(service_->RemoveReceivingPicture(session_, "IMG-1"), 1);
}

TEST_F(Display, ArrivingPicturesAndClickedObjectsReplaceTheirPlaceholders) {
    const std::string body = Body({Obj("OBJ-LEAVE", 2, "", 0, 0)}, {palaver::ImgItem{"M-IN", "IMG-2", 0}}, "hello");
    service_->ShowReceivedMessage(friend_, session_, body.c_str(), "2013-5-7 9:3:2", 1);
    COleRichEditCtrl* view = window_.ViewEdit();
    const long base = Find(view, "h") - 1;  // the picture placeholder stands before the text
    EXPECT_EQ(At(view, base).path, service_->ReceivingPicture());
    EXPECT_EQ(At(view, base + 2).path, service_->ReceivingClickPicture()) << "a leave object waits for a click";

    // The picture arrives as its RTF group: a static picture, no longer the service's object.
    EXPECT_EQ(service_->ShowReceivedPicture(session_, "IMG-2", PictureGroup().c_str()), 1);
    const Shown picture = At(view, base);
    EXPECT_TRUE(picture.object);
    EXPECT_EQ(picture.path, "");
    EXPECT_EQ(Text(view, base + 1, base + 2), "h");

    // A click fetches the leave object: its placeholder becomes the receiving picture.
    tagCHAT_OBJ clicked = *session_->shownObjs.back();
    clicked.path = service_->ReceivingPicture();
    EXPECT_EQ(service_->ReplaceClickedObject(&clicked, session_), 1);
    EXPECT_EQ(At(view, base + 2).path, service_->ReceivingPicture());
    EXPECT_EQ(session_->shownObjs.back()->holder, clicked.holder);
}

// Direct buffers keep no order among themselves: a picture may arrive before the body that
// holds its place. It shows when that body does, instead of the receiving picture for good.
TEST_F(Display, APictureThatOvertakesItsBodyShowsWithIt) {
    EXPECT_EQ(service_->ShowReceivedPicture(session_, "IMG-EARLY", PictureGroup().c_str()), 0);
    const std::string body = Body({}, {palaver::ImgItem{"M-IN", "IMG-EARLY", 0}}, "late");
    service_->ShowReceivedMessage(friend_, session_, body.c_str(), "2013-5-7 9:3:2", 0);
    COleRichEditCtrl* view = window_.ViewEdit();
    const long base = Find(view, "late") - 1;
    const Shown picture = At(view, base);
    EXPECT_TRUE(picture.object);
    EXPECT_EQ(picture.path, "") << "the received picture, not the service's receiving picture";
    EXPECT_TRUE(session_->receivingImgs.empty()) << "nothing left to wait for";
    EXPECT_TRUE(session_->earlyImgs.empty());
}

// A peer's positions may be anything an int holds: each placeholder still lands inside the
// message, at its end or at its start.
TEST_F(Display, PositionsBeyondTheMessageLandInsideIt) {
    const std::string body = Body({Obj("OBJ-FAR", 2147483647, "", 0, 0), Obj("OBJ-BEFORE", -2147483647 - 1, "", 0, 0)},
                                  {palaver::ImgItem{"M-IN", "IMG-FAR", 2147483647}}, "abc");
    service_->ShowReceivedMessage(friend_, session_, body.c_str(), "2013-5-7 9:3:2", 0);
    COleRichEditCtrl* view = window_.ViewEdit();
    const long text = Find(view, "abc");
    ASSERT_GT(text, 0);
    view->SetSel(-1, -1);
    long end = 0, ignored = 0;
    view->GetSel(ignored, end);
    ASSERT_EQ(session_->shownObjs.size(), 2u);
    ASSERT_EQ(session_->shownImgs.size(), 1u);
    // The one before the message stands at its start, just before the text; the others after it.
    const tagCHAT_OBJ& before = *session_->shownObjs.front();
    const tagCHAT_OBJ& far = *session_->shownObjs.back();
    EXPECT_EQ(before.objGuid, "OBJ-BEFORE");
    EXPECT_EQ(before.cp, text - 1);
    EXPECT_EQ(At(view, before.cp).path, service_->ReceivingPicture());
    for (const int cp : {far.cp, session_->shownImgs.front()->cp}) {
        SCOPED_TRACE(cp);
        EXPECT_GE(cp, text + 3);
        EXPECT_LT(cp, end);
        EXPECT_EQ(At(view, cp).path, service_->ReceivingPicture());
    }
}

// The emoticons and pictures a message shows are told on the diagnostic trace: a line on
// standard output for each flooded the output of whoever started the client.
TEST_F(Display, ShownObjectsAreToldOnTheTraceNotOnStandardOutput) {
    const std::string arrived = Picture("arrived.png", RGB(0x10, 0x80, 0x10));
    const std::string body = Body({Obj("OBJ-SMILE", 1, "", 1, 12), Obj("OBJ-FILE", 2, "a.png", 0, 0)}, {}, "abc");
    platform::testing::ScopedTraceCapture trace(platform::trace::Bit(platform::trace::Channel::diag));
    ::testing::internal::CaptureStdout();
    service_->ShowReceivedMessage(friend_, session_, body.c_str(), "2013-5-7 9:3:2", 0);
    EXPECT_EQ(service_->ReplaceOleObj(session_, arrived.c_str(), "OBJ-FILE"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(trace.LinesWith("ResetOleObjs").size(), 2u);
    EXPECT_FALSE(trace.LinesWith("ReplaceOleObj obj_guid = OBJ-FILE").empty());
}

TEST_F(Display, WithoutThePictureServiceOnlyThatInsertionEnds) {
    window_.DropAnimator();
    const std::string body = Body({Obj("OBJ-SMILE", 1, "", 1, 12)}, {}, "abc");
    service_->ShowReceivedMessage(friend_, session_, body.c_str(), "2013-5-7 9:3:2", 0);
    COleRichEditCtrl* view = window_.ViewEdit();
    const long base = Find(view, "a");
    ASSERT_GE(base, 0);
    EXPECT_EQ(Text(view, base, base + 4), "a bc") << "a blank keeps the later positions";
    EXPECT_EQ(service_->ShowObjectFailed(session_, "OBJ-SMILE"), 1);
    EXPECT_EQ(service_->RemoveAnimatorObjects(session_), 0);
    session_->window = nullptr;
    EXPECT_EQ(service_->ReplaceOleObj(session_, "x", "OBJ-SMILE"), 0) << "no window: nothing";
    session_->window = &window_;
}

}  // namespace
