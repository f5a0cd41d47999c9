/* Helpers for bench/run.
 *
 *   bench_tool image BYTES FILE
 *       writes a deterministic image: first byte 0xE9, a flash size in its header that every
 *       board takes, then a fixed pseudo-random pattern.
 *   bench_tool measure RESULT_FILE PROGRAM [ARGS...]
 *       runs the program with this process's standard descriptors and appends one line to
 *       RESULT_FILE: exit status, wall seconds, user seconds, system seconds, peak RSS (KiB).
 *       wait4 gives microsecond CPU times, finer than the centiseconds of time(1).
 *   bench_tool floor BYTES
 *       the least the exchange itself costs on this machine: BYTES sent over loopback in
 *       1460-byte pieces, four acknowledgement bytes read after each, from a forked peer that
 *       answers every read with its count; no file, no log, no trace. Prints the sender's
 *       CPU milliseconds per MiB.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static int Image(const char* bytes_text, const char* path) {
  char* end = NULL;
  const unsigned long long size = strtoull(bytes_text, &end, 10);
  if (end == bytes_text || *end != '\0') {
    fprintf(stderr, "bench_tool: not a size: %s\n", bytes_text);
    return 2;
  }
  FILE* out = fopen(path, "wb");
  if (out == NULL) {
    perror(path);
    return 1;
  }
  static unsigned char buffer[65536];
  uint32_t x = 2463534242u;
  for (unsigned long long done = 0; done < size;) {
    const size_t n = size - done < sizeof buffer ? (size_t)(size - done) : sizeof buffer;
    for (size_t i = 0; i < n; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      buffer[i] = (unsigned char)x;
    }
    if (done == 0) {
      buffer[0] = 0xE9;
      if (n > 3) buffer[3] = 0x00; /* high nibble 0: the smallest flash size */
    }
    if (fwrite(buffer, 1, n, out) != n) {
      perror(path);
      fclose(out);
      return 1;
    }
    done += n;
  }
  return fclose(out) == 0 ? 0 : 1;
}

static double Seconds(struct timeval t) {
  return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

static int Measure(const char* result_path, char** argv) {
  FILE* result = fopen(result_path, "a");
  if (result == NULL) {
    perror(result_path);
    return 1;
  }
  struct timespec start, stop;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  /* posix_spawn, not fork: the child's peak RSS must not start from a copy of this process. */
  const int failed = posix_spawn(&pid, argv[0], NULL, NULL, argv, environ);
  if (failed != 0) {
    fprintf(stderr, "bench_tool: cannot start %s: %s\n", argv[0], strerror(failed));
    fclose(result);
    return 1;
  }
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("wait4");
    fclose(result);
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &stop);
  const double wall =
      (double)(stop.tv_sec - start.tv_sec) + (double)(stop.tv_nsec - start.tv_nsec) / 1e9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fprintf(result, "%d %.6f %.6f %.6f %ld\n", code, wall, Seconds(usage.ru_utime),
          Seconds(usage.ru_stime), usage.ru_maxrss);
  return fclose(result) == 0 ? 0 : 1;
}

static double CpuSeconds(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

static int Floor(const char* bytes_text) {
  const long long bytes = atoll(bytes_text);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, (struct sockaddr*)&address, &length)) {
    perror("bench_tool floor");
    return 1;
  }
  const pid_t peer = fork();
  if (peer == 0) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(s, (struct sockaddr*)&address, sizeof address) != 0) _exit(1);
    char buffer[65536];
    ssize_t got;
    while ((got = recv(s, buffer, sizeof buffer, 0)) > 0) {
      char count[24];
      const int n = snprintf(count, sizeof count, "%zd", got);
      if (send(s, count, (size_t)n, MSG_NOSIGNAL) != n) break;
    }
    _exit(0);
  }
  const int s = accept(listener, NULL, NULL);
  close(listener);
  if (s < 0) {
    perror("bench_tool floor");
    return 1;
  }
  char piece[1460];
  memset(piece, 0xE9, sizeof piece);
  const double start = CpuSeconds();
  for (long long sent = 0; sent < bytes; sent += (long long)sizeof piece) {
    if (send(s, piece, sizeof piece, MSG_NOSIGNAL) != (ssize_t)sizeof piece) break;
    char ack[4];
    for (size_t got = 0; got < sizeof ack;) {
      const ssize_t n = recv(s, ack + got, sizeof ack - got, 0);
      if (n <= 0) break;
      got += (size_t)n;
    }
  }
  const double cpu = CpuSeconds() - start;
  close(s);
  waitpid(peer, NULL, 0);
  printf("%.2f\n", cpu * 1000.0 / ((double)bytes / 1048576.0));
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "image") == 0) return Image(argv[2], argv[3]);
  if (argc >= 4 && strcmp(argv[1], "measure") == 0) return Measure(argv[2], argv + 3);
  if (argc == 3 && strcmp(argv[1], "floor") == 0) return Floor(argv[2]);
  fprintf(stderr,
          "usage: bench_tool image BYTES FILE\n"
          "       bench_tool measure RESULT_FILE PROGRAM [ARGS...]\n"
          "       bench_tool floor BYTES\n");
  return 2;
}
