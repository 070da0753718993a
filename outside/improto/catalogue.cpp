/*
 * Turns a user record into a message of named fields and back again, so both directions must use
 * the same field names. A text field missing on reading becomes empty, and a missing or unreadable
 * number becomes 0.
 */
#include "outside/improto/catalogue.h"

namespace improto {

Message UserRecord::ToMessage() const {
    Message m;
    m.AddInt("id", id)
        .Add("company", company)
        .Add("name", name)
        .AddInt("sex", sex)
        .Add("email", email)
        .Add("mobile", mobile)
        .Add("telephone", telephone)
        .Add("homepage", homepage)
        .Add("address", address)
        .Add("product", product)
        .AddInt("class", classId)
        .AddInt("subclass", subclassId);
    // Left out when empty; FromMessage then reads an empty text, so nothing is lost.
    if (!remark.empty()) m.Add("remark", remark);
    if (online) m.AddInt("online", 1);
    return m;
}

UserRecord UserRecord::FromMessage(const Message& record) {
    UserRecord u;
    u.id = record.Int("id");
    u.company = record.Text("company");
    u.name = record.Text("name");
    u.sex = record.Int("sex");
    u.email = record.Text("email");
    u.mobile = record.Text("mobile");
    u.telephone = record.Text("telephone");
    u.homepage = record.Text("homepage");
    u.address = record.Text("address");
    u.product = record.Text("product");
    u.classId = record.Int("class");
    u.subclassId = record.Int("subclass");
    u.remark = record.Text("remark");
    // Absent counts as offline, which is why ToMessage may omit it.
    u.online = record.Int("online") != 0;
    return u;
}

}  // namespace improto
