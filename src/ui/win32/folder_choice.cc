/*
 * Asks for a folder with the shell's folder dialog and keeps the answer as one string value under
 * the current user's registry key, read back at the next start.
 */
#include "ui/win32/folder_choice.h"

#include <windows.h>
#include <shobjidl.h>

#include "ui/win32/system_text.h"

namespace kestav::ui::win32 {

namespace {

constexpr wchar_t kKey[] = L"Software\\Kestav\\kestav";
constexpr wchar_t kValue[] = L"folder";

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

}  // namespace

std::string ChooseFolder() {
  // The window's thread is a single-threaded apartment, as dialogs need.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::string chosen;
  {
    // This scope releases the dialog and the item before CoUninitialize.
    Released<IFileOpenDialog> dialog;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&dialog.p)))) {
      FILEOPENDIALOGOPTIONS options = 0;
      dialog.p->GetOptions(&options);
      dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
      dialog.p->SetTitle(Widen(kChooseFolderTitle).c_str());
      Released<IShellItem> item;
      PWSTR path = nullptr;
      if (SUCCEEDED(dialog.p->Show(nullptr)) && SUCCEEDED(dialog.p->GetResult(&item.p)) &&
          SUCCEEDED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = Narrow(path);
        CoTaskMemFree(path);
      }
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

std::string RememberedFolder() {
  // Called first with no buffer to learn the size in bytes, terminator included; a missing value,
  // or one too small for a single character, gives empty.
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return {};
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  // Drops the terminator and anything after an embedded null.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return Narrow(value);
}

bool RememberFolder(const std::string& dir) {
  const std::wstring value = Widen(dir);
  // The size passed counts the terminating null, in bytes.
  return RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

}  // namespace kestav::ui::win32
