// KOVACORE, the device library through which every program reaches the board.
// Its entry points as an in-process COM server; the flat exports are in
// kovaapi.h.
#pragma once

#include "kovacore/kovacom.h"
#include "kovacore/kovaresult.h"

extern "C" {

// The class factory of CLSID_KovaDevice, asked for IUnknown or IClassFactory.
// E_FAIL for another class, E_NOINTERFACE for another interface.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
// S_OK only while no device object lives and no LockServer lock is held.
HRESULT DllCanUnloadNow();
// The class under HKEY_CLASSES_ROOT\CLSID with the library's full path;
// 0, or SELFREG_E_CLASS when a key or value cannot be written.
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
// A new device object through the class factory, as its main interface
// (IID_KovaDevice); reserved must be 0.
HRESULT KOVACOMCreateObject(void** object, DWORD reserved);

}
