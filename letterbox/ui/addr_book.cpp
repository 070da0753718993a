#include "letterbox/ui/addr_book.h"

namespace letterbox {

int TDlgAddrBook::OnResult(int, int) { return 0; }

}  // namespace letterbox
