/* peak_rss FILE PROGRAM [ARG...]: runs PROGRAM and writes its peak resident
 * set in KiB and its CPU time in seconds (user and system) to FILE; exits with PROGRAM's status (or 255 when it did not
 * run or was killed). A small process of its own, so that the peak it reads
 * is the program's alone: a process keeps the peak of whatever it was before
 * it exec'd, and a test's own memory would count. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 255;
  pid_t pid = fork();
  if (pid < 0) return 255;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 255;
  FILE* out = fopen(argv[1], "w");
  if (!out) return 255;
  const double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  fprintf(out, "%ld %.6f\n", usage.ru_maxrss, cpu);
  if (fclose(out) != 0) return 255;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}
