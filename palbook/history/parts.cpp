// The main window's notifier and history viewer are this library's windows.
#include "palbook/history/history_viewer.h"
#include "palbook/history/notifier.h"
#include "palbook/parts.h"

namespace palbook {

std::unique_ptr<TDlgNtf> TPalbookParts::MakeNotifier() { return std::make_unique<history::NotifierPart>(); }
std::unique_ptr<TDlgHistory> TPalbookParts::MakeHistory() { return std::make_unique<history::HistoryPart>(); }

}  // namespace palbook
