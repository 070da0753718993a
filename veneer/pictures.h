// Translucent windows, file and picture sizes, image encoders, shrinking and saving pictures,
// and showing a picture in the system viewer. Plain exported functions (stdcall). Picture files
// are read and written with GDI+, which VnrInitialize starts; file names are code page 936.
#pragma once

#include "platform/afx/afxgdi.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/gfx/gdiplus/gdiplus.h"

// Adds WS_EX_LAYERED when the window lacks it; 1.
int WINAPI PreDlgTrans(HWND hwnd);
// Sets the layered window's constant alpha (0..255); 1, also when the system lacks the function.
int WINAPI SetDlgTrans(HWND hwnd, int alpha);
// Both of the above; 1 when the alpha could be set, else 0 (the style is added in any case).
int WINAPI TransDialog(HWND hwnd, int alpha);

// The whole size of the file in bytes, read-only and locked files included; 0 when it does not
// exist, is a folder, or cannot be read.
ULONGLONG WINAPI GetTFileSize(const char* path);
// Width and height of the picture (0 x 0 when it does not load); 1, or 0 for a null record.
int WINAPI GetTBitmapSize(const char* path, SIZE* size);
// Index of the encoder whose MIME type equals `mimeType` exactly (letter case counts), with its
// class id copied to `clsid`; -1 when none matches (`clsid` untouched).
int WINAPI GetEncoderClsid(const WCHAR* mimeType, CLSID* clsid);

// Rescale the source picture and save it to the destination, in the format of the
// destination's extension ("jpg" and "jpeg" are JPEG), quality 100. The result is the GDI+
// status of the save: 0 on success; non-zero when the source does not load, the new size is
// empty, or the destination's extension has no encoder.
int WINAPI CompressBitmapByPercent(const char* source, const char* destination, int percent);
int WINAPI CompressBitmapByMaxLength(const char* source, const char* destination, int maxLength);

// Opens the picture in the desktop's viewer (xdg-open, started with an argument vector, not
// waited for). Does nothing for a missing file. 1.
int WINAPI SysShowPicture(const char* path);

// A new bitmap (the caller deletes it) holding a copy of the DC's rectangle; null on failure.
HBITMAP WINAPI GetHBitmapFromDC(HDC dc, int x, int y, int width, int height);

// Saves the bitmap in the format of the path's extension ("jpg"/"jpeg", "bmp", "png", "gif",
// any letter case), quality 100. Any other extension, or none, gets ".jpg" appended and is saved
// as JPEG; `savedAs`, when given, receives the name actually written (also on failure).
// 1 when the file was written, 0 when it was not.
int WINAPI SaveBitmap(CBitmap* bitmap, CString path, CString* savedAs = nullptr);
