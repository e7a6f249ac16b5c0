// Preloaded by a test, it makes every UTF-8 locale fail to load, as on a system without the
// locale files; the other locales load as before.
#include <dlfcn.h>
#include <string.h>

#include <clocale>

extern "C" char* setlocale(int category, const char* name) {
  if (name != nullptr && strcasestr(name, "utf") != nullptr) return nullptr;
  using Function = char* (*)(int, const char*);
  static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "setlocale"));
  return next == nullptr ? nullptr : next(category, name);
}
