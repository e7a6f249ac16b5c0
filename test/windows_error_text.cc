// Writes the message that the system it runs on gives for a Windows error code, so that the tests
// of the Windows program compare its reports with that system's own words. Built for Windows only,
// by the script that tests the Windows program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto code = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  char text[512];
  const DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, code, 0, text, sizeof text, nullptr);
  if (size == 0) return 1;
  return std::fwrite(text, 1, size, stdout) == size ? 0 : 1;
}
