// The picture-object service for rich edits (an outside component): it puts picture files,
// animated GIFs included, into a rich edit as embedded objects with a system flag and a number,
// tells the identifier of the object it inserted last, finds an object's character position by
// its identifier and reads back an object's path, flag and number. Its objects answer veneer's
// IAnimPictureObject (GetFilePath). A press, double click or right press that the rich edit
// hands an object posts WM_OLE_LBUTTONDOWN, WM_OLE_LBUTTONDBCLICK or WM_OLE_RBUTTONDOWN to that
// rich edit: wParam the press's key state, lParam the object's identifier, a text that stays
// valid for the rest of the process. Texts are code page 936. Made by CreateAnimator.
#pragma once

#include "platform/base/com.h"
#include "platform/base/wintypes.h"
#include "veneer/oleriched.h"

struct IAnimator : IUnknown {
    static const IID& Iid();
    // Takes the rich edit as one the service serves (it must be a rich edit: E_INVALIDARG else).
    virtual HRESULT Attach(HWND richEdit) = 0;
    // Inserts the picture at character position cp, or at the selection when cp is -1. E_FAIL
    // when the file does not load as a picture; nothing is inserted then.
    virtual HRESULT InsertPicture(HWND richEdit, const char* path, LONG cp, int sysflag, int sysid) = 0;
    // The identifier (a GUID text) of the object inserted last; E_FAIL before the first.
    virtual HRESULT ReturnGuid(char* buffer, int size) = 0;
    // The character position of the object with that identifier; S_FALSE (cp -1) when none.
    virtual HRESULT FindObject(HWND richEdit, const char* guid, LONG* cp) = 0;
    // Of an embedded object: the service's picture path, flag and number; E_NOINTERFACE for an
    // object the service did not make.
    virtual HRESULT GetObjectInfo(IUnknown* object, char* path, int pathSize, int* sysflag, int* sysid) = 0;

protected:
    ~IAnimator() = default;
};

// A new service (one reference); E_POINTER without `out`.
HRESULT CreateAnimator(IAnimator** out);
