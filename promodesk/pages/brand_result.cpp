#include "promodesk/pages/brand_result.h"

#include "promodesk/engine/mkt_flat.h"
#include "promodesk/plugin/ids.h"

namespace promodesk {

TDlgMbUrl::TDlgMbUrl(CWnd* parent) : veneer::TDialog(IDD_MARKETING, parent) {}
TDlgMbUrl::~TDlgMbUrl() {
    if (m_hWnd) DestroyWindow();
}
int TDlgMbUrl::OnUrlsArrived() { return 0; }

TDlgBrdUrl::TDlgBrdUrl(CWnd* parent) : veneer::TDialog(IDD_MARKETING, parent) {}
TDlgBrdUrl::~TDlgBrdUrl() {
    if (m_hWnd) DestroyWindow();
}
int TDlgBrdUrl::OnUrlsArrived() { return 0; }

TDlgMbResult::TDlgMbResult(CWnd* parent) : veneer::TDialog(IDD_MARKETING, parent) {}
TDlgMbResult::~TDlgMbResult() {
    if (m_hWnd) DestroyWindow();
}
// One row more than shown tells whether a next page exists.
int TDlgMbResult::RequestPage(int start, int count) { return MB_RequestWeiboList(start, count + 1); }
int TDlgMbResult::OnListArrived() { return 0; }
int TDlgMbResult::OnStatus(int) { return 0; }
void TDlgMbResult::OnComments(int) {}
int TDlgMbResult::RefreshAll() { return 0; }

TDlgBrdResult::TDlgBrdResult(CWnd* parent) : veneer::TDialog(IDD_MARKETING, parent) {}
TDlgBrdResult::~TDlgBrdResult() {
    if (m_hWnd) DestroyWindow();
}
int TDlgBrdResult::RequestPage(int start, int count) { return BRD_RequestNewsList(start, count + 1); }
int TDlgBrdResult::OnListArrived() { return 0; }
int TDlgBrdResult::OnStatus(int) { return 0; }
void TDlgBrdResult::OnComments(int) {}
int TDlgBrdResult::RefreshAll() { return 0; }

}  // namespace promodesk
