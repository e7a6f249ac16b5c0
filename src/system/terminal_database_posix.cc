// The terminal database, reached only when the line editor starts. The editor calls these six
// termcap functions; here each one loads the system's terminal database library at its first
// call and hands over to it. Linked as a shared library at every start instead, it costs the
// dynamic loader about a tenth of a millisecond, which is more than the rest of the start-up;
// and a distribution allows no copy of it linked in. Without the library the terminal type is
// unknown, and the terminal is read plainly.
#include <dlfcn.h>
#include <termcap.h>

namespace {

// The library, loaded once; nullptr when it cannot be.
void* Library() {
  static void* const library = dlopen(QUAVIX_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
  return library;
}

// The library's function `name` of the type `Function`, or nullptr.
template <typename Function>
Function* Find(const char* name) {
  void* const library = Library();
  return library == nullptr ? nullptr : reinterpret_cast<Function*>(dlsym(library, name));
}

}  // namespace

extern "C" {

int tgetent(char* entry, const char* name) {
  static auto* const function = Find<int(char*, const char*)>("tgetent");
  return function == nullptr ? -1 : function(entry, name);
}

int tgetflag(const char* id) {
  static auto* const function = Find<int(const char*)>("tgetflag");
  return function == nullptr ? 0 : function(id);
}

int tgetnum(const char* id) {
  static auto* const function = Find<int(const char*)>("tgetnum");
  return function == nullptr ? -1 : function(id);
}

char* tgetstr(const char* id, char** area) {
  static auto* const function = Find<char*(const char*, char**)>("tgetstr");
  return function == nullptr ? nullptr : function(id, area);
}

char* tgoto(const char* capability, int column, int row) {
  static auto* const function = Find<char*(const char*, int, int)>("tgoto");
  return function == nullptr ? nullptr : function(capability, column, row);
}

int tputs(const char* text, int lines, int (*put)(int)) {
  static auto* const function = Find<int(const char*, int, int (*)(int))>("tputs");
  return function == nullptr ? -1 : function(text, lines, put);
}

}  // extern "C"
