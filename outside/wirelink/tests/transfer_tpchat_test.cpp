// The command-text parser over the texts the chat and the buddy list write.
#include <gtest/gtest.h>

#include <string>

#include "interfaces/wirelink/transfer.h"

namespace {

// Neither text carries a transfer_type. The first has only mask_status inside param_msg, so its
// transfer type reads -1, the value for a missing number.
TEST(TPChat, ReadsTheBuddyListTexts) {
    const char* mask =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<type>16</type>\r\n<param_msg>\r\n"
        "<mask_status>3</mask_status>\r\n</param_msg>\r\n</command>\r\n</lmr>";
    TPChat m(mask);
    EXPECT_EQ(m.GetType(), 16);
    EXPECT_EQ(m.GetTransferType(), -1);

    const char* face =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<type>0</type>\r\n<param_msg></param_msg>"
        "\r\n</command>\r\n</lmr>";
    // The empty param_msg adds no fields, and a type of 0 must stay distinct from the -1 of a
    // missing one.
    EXPECT_EQ(TPChat(face).GetType(), 0);
}

// The first text puts msg_guid and date before type, the second puts type first. Lookups go by tag
// name, so position must not matter.
TEST(TPChat, ReadsLeaveEnvelopeAndRelaySwitchWhateverTheOrder) {
    std::string leave =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<msg_guid>0A1B2C3D-0001-00ab-0102-030405060708"
        "</msg_guid>\r\n<date>2012-7-30 9:5:0</date>\r\n<type>1</type>\r\n<param_msg>\r\n<transfer_type>8</transfer_type>"
        "\r\n<lmr><obj><item><ctx_guid>c</ctx_guid><obj_guid>o</obj_guid><cp>5</cp><name>n</name><sysflag>1</sysflag>"
        "<sysid>2</sysid></item></obj><rtf>你好_h_t</rtf></lmr></param_msg></command></lmr>";
    // Only direct children of param_msg are kept: transfer_type is stored, the fields nested
    // inside the inner lmr are not.
    TPChat l(leave.c_str());
    char guid[128], date[128];
    EXPECT_EQ(l.GetType(), 1);
    EXPECT_EQ(l.GetTransferType(), 8);
    l.GetMsgGuid(guid, sizeof(guid));
    l.GetDate(date, sizeof(date));
    EXPECT_STREQ(guid, "0A1B2C3D-0001-00ab-0102-030405060708");
    EXPECT_STREQ(date, "2012-7-30 9:5:0");
    EXPECT_EQ(l.GetCp(), -1);  // an object item's cp is not the command's

    const char* relaySwitch =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<command>\r\n<type>1</type>\r\n<msg_guid>F-1</msg_guid>"
        "\r\n<param_msg>\r\n<transfer_type>23</transfer_type></param_msg>\r\n</command>\r\n</lmr>";
    TPChat r(relaySwitch);
    EXPECT_EQ(r.GetType(), 1);
    EXPECT_EQ(r.GetTransferType(), 23);
    r.GetMsgGuid(guid, sizeof(guid));
    EXPECT_STREQ(guid, "F-1");
    // The buffer still holds the first text's date, so the check below proves that a missing field
    // overwrites it with an empty string.
    EXPECT_EQ(r.GetDate(date, sizeof(date)), 0);
    EXPECT_STREQ(date, "");
}

TEST(TPChat, ReadsOffersAndCutsTexts) {
    const char* offer =
        "<lmr><command><type>1</type><msg_guid>M</msg_guid><date>2012-7-30 9:5:0</date><param_msg>"
        "<transfer_type>3</transfer_type><reserved>1234</reserved><buf_len>5000</buf_len><org_len>0</org_len>"
        "<silence>1</silence><index>OBJ-1</index><cp>7</cp><file_name>图片 &amp; 1.gif</file_name>"
        "</param_msg></command></lmr>";
    TPChat o(offer);
    EXPECT_EQ(o.GetTransferType(), 3);
    EXPECT_EQ(o.GetReserved(), 1234);
    EXPECT_EQ(o.GetBufLen(), 5000);
    EXPECT_EQ(o.GetOrgLen(), 0);
    EXPECT_EQ(o.GetSilence(), 1);
    EXPECT_EQ(o.GetCp(), 7);
    char index[256], name[260], small[4];
    o.GetIndex(index, sizeof(index));
    o.GetFileName(name, sizeof(name));
    EXPECT_STREQ(index, "OBJ-1");
    // The escaped ampersand comes back as one plain character.
    EXPECT_EQ(std::string(name), std::string("图片 & 1.gif"));
    // Four bytes hold three characters and the terminator, so OBJ-1 is cut to OBJ and the result
    // counts the copied bytes.
    EXPECT_EQ(o.GetIndex(small, sizeof(small)), 3);
    EXPECT_STREQ(small, "OBJ");

    TPChat ready("<lmr><command><type>1</type><param_msg><transfer_type>6</transfer_type><socket>88</socket>"
                 "<reserved>1234</reserved><reserved2>999</reserved2></param_msg></command></lmr>");
    EXPECT_EQ(ready.GetSocketHandle(), static_cast<SOCKET>(88));
    EXPECT_EQ(ready.GetReserved2(), 999);
}

// The texts fail at different points: null and empty before parsing, the one without a command
// element during the descent, the last only at the number, since 99999999999999 exceeds INT32_MAX.
// The unclosed text must yield nothing, although its type could be read.
TEST(TPChat, MalformedTextsReadAsEmpty) {
    const char* texts[] = {nullptr, "", "not xml", "<lmr><command><type>1</type>", "<lmr><other/></lmr>",
                           "<lmr><command><type>99999999999999</type></command></lmr>"};
    for (const char* text : texts) {
        TPChat p(text);
        // Starts non-empty so that the check below shows the getter wrote to it.
        char buffer[16] = "x";
        EXPECT_EQ(p.GetType(), -1) << (text ? text : "null");
        EXPECT_EQ(p.GetTransferType(), -1);
        EXPECT_EQ(p.GetMsgGuid(buffer, sizeof(buffer)), 0);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(p.GetSocketHandle(), INVALID_SOCKET);
        EXPECT_EQ(p.GetMsgGuid(nullptr, 0), 0);
    }
}

}  // namespace
