// The rules the two contact forms share, apart from their windows: the validation order, the
// record sent to the engine and which engine events reach a form.
#pragma once

#include "promodesk/engine/mkt_records.h"

namespace promodesk {

// The first failing check's message (GBK), or nullptr when the form may be sent. chineseOnly:
// the side page's rule that every byte of the name be 0xA0 or above.
const char* CheckContact(const char* name, const char* tel, const char* qq, const char* content, bool chineseOnly);

// Fills the record; texts longer than their field are cut at a character boundary.
void FillContact(tagMKT_CONTACT& record, int srvType, const char* name, const char* tel, const char* qq,
                 const char* content);

// Whether an engine event is the form's: its own caller id, and a value that is not -1.
inline bool IsContactEventFor(int callerId, int module, int value) { return value != -1 && module == callerId; }

// The message for the service's answer to a sent form (the low 16 bits of the event's value).
const char* ContactResultText(int value);

}  // namespace promodesk
