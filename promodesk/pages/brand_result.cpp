#include "promodesk/pages/brand_result.h"

#include "promodesk/engine/mkt_flat.h"
#include "promodesk/plugin/ids.h"

namespace promodesk {

TDlgMbUrl::TDlgMbUrl(CWnd* parent) : veneer::TDialog(IDD_MARKETING, parent) {}
TDlgMbUrl::~TDlgMbUrl() {
    if (m_hWnd) DestroyWindow();
}
int TDlgMbUrl::OnUrlsArrived() { return ++urls_; }

TDlgBrdUrl::TDlgBrdUrl(CWnd* parent) : veneer::TDialog(IDD_MARKETING, parent) {}
TDlgBrdUrl::~TDlgBrdUrl() {
    if (m_hWnd) DestroyWindow();
}
int TDlgBrdUrl::OnUrlsArrived() { return ++urls_; }

TDlgMbResult::TDlgMbResult(CWnd* parent) : veneer::TDialog(IDD_MARKETING, parent) {}
TDlgMbResult::~TDlgMbResult() {
    if (m_hWnd) DestroyWindow();
}
int TDlgMbResult::RequestPage(int start, int count) {
    ++calls_.requests;
    calls_.lastStart = start;
    calls_.lastCount = count;
    MB_RequestWeiboList(start, count + 1);
    return 0;
}
int TDlgMbResult::OnListArrived() { return ++calls_.lists; }
int TDlgMbResult::OnStatus(int id) { return calls_.lastStatus = id; }
void TDlgMbResult::OnComments(int id) {
    ++calls_.comments;
    calls_.lastComments = id;
}
int TDlgMbResult::RefreshAll() { return 0; }

TDlgBrdResult::TDlgBrdResult(CWnd* parent) : veneer::TDialog(IDD_MARKETING, parent) {}
TDlgBrdResult::~TDlgBrdResult() {
    if (m_hWnd) DestroyWindow();
}
int TDlgBrdResult::RequestPage(int start, int count) {
    ++calls_.requests;
    calls_.lastStart = start;
    calls_.lastCount = count;
    BRD_RequestNewsList(start, count + 1);
    return 0;
}
int TDlgBrdResult::OnListArrived() { return ++calls_.lists; }
int TDlgBrdResult::OnStatus(int id) { return calls_.lastStatus = id; }
void TDlgBrdResult::OnComments(int id) {
    ++calls_.comments;
    calls_.lastComments = id;
}
int TDlgBrdResult::RefreshAll() { return 0; }

}  // namespace promodesk
