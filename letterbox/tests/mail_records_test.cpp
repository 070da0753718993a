/*
 * Checks how SetField cuts text to a field's width and that the record structs have exactly the
 * expected sizes.
 */
#include <gtest/gtest.h>

#include "letterbox/mail_records.h"

namespace {

TEST(MailRecords, FieldsAreCutAtACharacterBoundary) {
    struct Case {
        const char* text;
        size_t width;
        const char* expected;
    };
    // One byte of the width is kept for the terminator, so width 8 holds seven characters.
    const Case cases[] = {
        {"abc", 8, "abc"},
        {"abcdefgh", 8, "abcdefg"},
        {"ab中文", 6, "ab中"},   // 2 + 2 bytes fit in 5, the next character would not
        {"ab中文", 5, "ab中"},
        {"abc中", 5, "abc"},     // never half of a double-byte character
        {"", 4, ""},
        {nullptr, 4, ""},
    };
    for (const Case& c : cases) {
        char field[64];
        // Filling with 'x' first shows whether SetField zeroes the whole rest of the field, not
        // just one byte after the text.
        std::memset(field, 'x', sizeof(field));
        letterbox::SetField(field, c.width, c.text);
        EXPECT_STREQ(field, c.expected) << (c.text ? c.text : "(null)") << " in " << c.width;
        for (size_t i = std::strlen(field); i < c.width; ++i) EXPECT_EQ(field[i], 0);
    }
}

// Each sum lists the field widths, so padding would fail too: MAIL_ADDR is 4 + 128 + 128 = 260
// bytes.
TEST(MailRecords, WidthsAreThoseOfTheRecords) {
    EXPECT_EQ(sizeof(MAIL_ACCOUNT), 4u * 256);
    EXPECT_EQ(sizeof(MAIL_GROUP), 4u + 256);
    EXPECT_EQ(sizeof(MAIL_CONTACT), 4u + 128 + 24 + 8 + 16 + 24 + 24 + 256 + 256);
    EXPECT_EQ(sizeof(MAIL_ADDR), 4u + 128 + 128);
    EXPECT_EQ(sizeof(MAIL_STATS), 6u * 4);
    EXPECT_EQ(sizeof(MAIL_MSG), 4u * 2 + 256 + 256 + 32768 + 4 * 4);
}

}  // namespace
