#pragma once
// What a started program reports when its page was painted, for the start-up benchmark:
// one line on standard output with its CPU time and the monotonic clock (nanoseconds), its
// peak resident memory (kilobytes), whether an OpenGL driver is loaded (1 or 0), the CPU time
// it had used when its main began (nanoseconds: the kernel's start and the loader's work on
// its libraries, which no program's own code can shorten) and its page faults so far (each
// page of memory touched for the first time is one). Every
// Qt program links the dispatch libraries (libGL, libEGL, libOpenGL, libGLX): only a
// vendor's library behind them (libGLX_mesa, libEGL_nvidia, a DRI or Gallium driver) means
// the OpenGL stack was started.

#include <stdio.h>
#include <sys/resource.h>
#include <string.h>
#include <time.h>

inline long long PaintReportNanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// CPU time at main's entry: the program calls this first thing in main.
inline long long& MainEntryCpu() {
  static long long cpu = 0;
  return cpu;
}
inline void NoteMainEntry() { MainEntryCpu() = PaintReportNanoseconds(CLOCK_PROCESS_CPUTIME_ID); }

inline void PrintPaintReport() {
  const long long cpu = PaintReportNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  const long long at = PaintReportNanoseconds(CLOCK_MONOTONIC);
  long peakKb = 0;
  char line[512];
  if (FILE* status = fopen("/proc/self/status", "r")) {
    while (fgets(line, sizeof line, status))
      if (sscanf(line, "VmHWM: %ld", &peakKb) == 1) break;
    fclose(status);
  }
  int gl = 0;
  if (FILE* maps = fopen("/proc/self/maps", "r")) {
    while (!gl && fgets(line, sizeof line, maps))
      gl = strstr(line, "/libGLX_") || strstr(line, "/libEGL_") || strstr(line, "_dri.so") ||
                   strstr(line, "/libgallium") || strstr(line, "/dri/")
               ? 1
               : 0;
    fclose(maps);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  printf("%lld %lld %ld %d %lld %ld\n", cpu, at, peakKb, gl, MainEntryCpu(), usage.ru_minflt);
  fflush(stdout);
}
