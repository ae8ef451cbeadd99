// A preloadable library for the fault tests: it stands between a program and
// the C library's file calls, counts every operation on one named file and
// makes a chosen one of them fail, so that each failing system call can be
// provoked without changing the programs.
//
// Set in the environment of the program:
//   MIPTOOLS_FAULT_FILE   the file's name, exactly as the program opens it
//   MIPTOOLS_FAULT_TRACE  a file that receives one line per operation
//   MIPTOOLS_FAULT_AT     the number of the operation to fail, from 1
//   MIPTOOLS_FAULT_HOW    "fail" (default), "eintr" (interrupted, nothing
//                         done) or "short" (half of a transfer done); or a
//                         list of these, such as "short,fail": the first is
//                         for operation AT, each further one for the next
//                         read or write of the file after it
//   MIPTOOLS_FAULT_ERRNO  the error number of a "fail" (default EIO)
//
// Both file layers are covered: open/pread/pwrite/fcntl/close on descriptors,
// and fopen/fseeko/ftello/fread/fwrite/fclose on stdio streams, including a
// stream that fdopen makes of the file's descriptor. A failing close or
// fclose still releases the file, as the system does.
//
// The shim itself is built without 64-bit file offsets, so that open, fopen
// and the ...64 names stay distinct symbols; the ...64 ones take off64_t, the
// positions that the programs, built with 64-bit offsets, pass on a 32-bit
// host too.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class how { none, fail, eintr, shortx };

struct config {
	const char* file = nullptr;
	const char* trace = nullptr;
	long at = 0;
	how modes[8] = {how::fail};
	int count = 1; // entries of modes in use
	int err = EIO;
};

how parse_how(const char* word, std::size_t n)
{
	if (n == 5 && std::strncmp(word, "eintr", n) == 0)
		return how::eintr;
	if (n == 5 && std::strncmp(word, "short", n) == 0)
		return how::shortx;
	return how::fail;
}

const config& settings()
{
	static const config c = [] {
		config r;
		r.file = std::getenv("MIPTOOLS_FAULT_FILE");
		r.trace = std::getenv("MIPTOOLS_FAULT_TRACE");
		if (const char* at = std::getenv("MIPTOOLS_FAULT_AT"))
			r.at = std::strtol(at, nullptr, 10);
		if (const char* h = std::getenv("MIPTOOLS_FAULT_HOW")) {
			r.count = 0;
			while (r.count < 8) {
				const std::size_t n = std::strcspn(h, ",");
				r.modes[r.count++] = parse_how(h, n);
				if (h[n] == '\0')
					break;
				h += n + 1;
			}
		}
		if (const char* e = std::getenv("MIPTOOLS_FAULT_ERRNO"))
			r.err = static_cast<int>(std::strtol(e, nullptr, 10));
		return r;
	}();
	return c;
}

int target_fd = -1;
FILE* target_file = nullptr;
long counter = 0;
int modes_used = 0; // entries of settings().modes applied so far

template <class F>
F real(const char* name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool is_target(const char* path)
{
	return path && settings().file && std::strcmp(path, settings().file) == 0;
}

// Writes one trace line with the raw descriptor calls, so that the trace
// itself never passes through the functions that it records.
void trace(const char* fmt, ...)
{
	if (!settings().trace)
		return;
	char line[128];
	va_list ap;
	va_start(ap, fmt);
	int n = std::vsnprintf(line, sizeof line - 1, fmt, ap);
	va_end(ap);
	if (n < 0)
		return;
	if (n > static_cast<int>(sizeof line - 2))
		n = static_cast<int>(sizeof line - 2);
	line[n++] = '\n';
	static auto sys_open = real<int (*)(const char*, int, ...)>("open64");
	static auto sys_write = real<ssize_t (*)(int, const void*, size_t)>("write");
	static auto sys_close = real<int (*)(int)>("close");
	int fd = sys_open(settings().trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	(void)!sys_write(fd, line, static_cast<size_t>(n));
	sys_close(fd);
}

// Counts one operation and tells how it is to go: operation AT takes the
// first mode, and each read or write after it the next one, while any last.
how next_op(bool transfer = false)
{
	const config& c = settings();
	if (++counter == c.at) {
		modes_used = 1;
		return c.modes[0];
	}
	if (transfer && modes_used > 0 && modes_used < c.count)
		return c.modes[modes_used++];
	return how::none;
}

// Sets errno and returns true when h makes the call fail outright.
bool refuse(how h)
{
	if (h == how::fail)
		errno = settings().err;
	else if (h == how::eintr)
		errno = EINTR;
	else
		return false;
	return true;
}

// The open of either name; ap holds the mode when the flags create a file.
int open_common(const char* path, int flags, va_list ap, int (*sys)(const char*, int, ...))
{
	const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
	if (!is_target(path))
		return sys(path, flags, mode);
	trace("open");
	if (refuse(next_op()))
		return -1;
	int fd = sys(path, flags, mode);
	if (fd >= 0)
		target_fd = fd;
	return fd;
}

// Traces and counts one transfer on the target and tells how it is to go;
// transfers on other descriptors pass untouched.
how begin_transfer(const char* what, int fd, size_t n, off64_t pos)
{
	if (fd != target_fd || target_fd < 0)
		return how::none;
	trace("%s %zu@%lld", what, n, static_cast<long long>(pos));
	return next_op(true);
}

// A positioned read or write of the target, failed, interrupted or cut to
// half as the settings say.
template <class Buf>
ssize_t positioned(const char* what, ssize_t (*sys)(int, Buf, size_t, off64_t), int fd, Buf buf,
                   size_t n, off64_t pos)
{
	const how h = begin_transfer(what, fd, n, pos);
	if (refuse(h))
		return -1;
	return sys(fd, buf, h == how::shortx && n > 1 ? n / 2 : n, pos);
}

// A stdio read or write of the target, failed or cut to half.
template <class Buf>
size_t buffered(const char* what, size_t (*sys)(Buf, size_t, size_t, FILE*), Buf buf,
                size_t size, size_t n, FILE* f)
{
	static auto tell = real<off64_t (*)(FILE*)>("ftello64");
	if (f != target_file || !target_file)
		return sys(buf, size, n, f);
	trace("%s %zu@%lld", what, size * n, static_cast<long long>(tell(f)));
	switch (next_op(true)) {
	case how::none:
		return sys(buf, size, n, f);
	case how::shortx:
		return sys(buf, size, n / 2, f);
	default:
		return 0;
	}
}

} // namespace

extern "C" {

int open64(const char* path, int flags, ...)
{
	static auto sys = real<int (*)(const char*, int, ...)>("open64");
	va_list ap;
	va_start(ap, flags);
	const int fd = open_common(path, flags, ap, sys);
	va_end(ap);
	return fd;
}

int open(const char* path, int flags, ...)
{
	static auto sys = real<int (*)(const char*, int, ...)>("open");
	va_list ap;
	va_start(ap, flags);
	const int fd = open_common(path, flags, ap, sys);
	va_end(ap);
	return fd;
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t pos)
{
	static auto sys = real<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
	return positioned("read", sys, fd, buf, n, pos);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t pos)
{
	static auto sys = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
	return positioned("write", sys, fd, buf, n, pos);
}

int fcntl64(int fd, int cmd, ...)
{
	static auto sys = real<int (*)(int, int, ...)>("fcntl64");
	va_list ap;
	va_start(ap, cmd);
	void* arg = va_arg(ap, void*);
	va_end(ap);
	if (fd == target_fd && target_fd >= 0) {
		trace("fcntl");
		if (next_op() == how::fail) {
			errno = settings().err;
			return -1;
		}
	}
	return sys(fd, cmd, arg);
}

int close(int fd)
{
	static auto sys = real<int (*)(int)>("close");
	if (fd != target_fd || target_fd < 0)
		return sys(fd);
	target_fd = -1;
	trace("close");
	const how h = next_op();
	const int r = sys(fd);
	return refuse(h) ? -1 : r;
}

FILE* fopen64(const char* path, const char* mode)
{
	static auto sys = real<FILE* (*)(const char*, const char*)>("fopen64");
	if (!is_target(path))
		return sys(path, mode);
	trace("open");
	if (refuse(next_op()))
		return nullptr;
	FILE* f = sys(path, mode);
	if (f)
		target_file = f;
	return f;
}

FILE* fopen(const char* path, const char* mode)
{
	return fopen64(path, mode);
}

// A stream made of the file's descriptor is the file's stream; making it is
// no operation of its own.
FILE* fdopen(int fd, const char* mode)
{
	static auto sys = real<FILE* (*)(int, const char*)>("fdopen");
	FILE* f = sys(fd, mode);
	if (f && fd == target_fd && target_fd >= 0)
		target_file = f;
	return f;
}

int fseeko64(FILE* f, off64_t pos, int whence)
{
	static auto sys = real<int (*)(FILE*, off64_t, int)>("fseeko64");
	if (f == target_file && target_file) {
		trace("seek %lld", static_cast<long long>(pos));
		if (next_op() != how::none) {
			errno = settings().err;
			return -1;
		}
	}
	return sys(f, pos, whence);
}

off64_t ftello64(FILE* f)
{
	static auto sys = real<off64_t (*)(FILE*)>("ftello64");
	if (f == target_file && target_file) {
		trace("tell");
		if (next_op() != how::none) {
			errno = settings().err;
			return -1;
		}
	}
	return sys(f);
}

size_t fread(void* buf, size_t size, size_t n, FILE* f)
{
	static auto sys = real<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
	return buffered("read", sys, buf, size, n, f);
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f)
{
	static auto sys = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
	return buffered("write", sys, buf, size, n, f);
}

int fclose(FILE* f)
{
	static auto sys = real<int (*)(FILE*)>("fclose");
	if (f != target_file || !target_file)
		return sys(f);
	if (fileno(f) == target_fd)
		target_fd = -1;
	target_file = nullptr;
	trace("close");
	const how h = next_op();
	const int r = sys(f);
	if (h != how::none) {
		errno = settings().err;
		return EOF;
	}
	return r;
}

} // extern "C"
