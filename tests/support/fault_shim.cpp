// A preloadable library for the fault tests: it stands between a program and
// the C library's calls on one named file and makes chosen ones fail, so
// that what the real system calls return (an error number, an interrupted
// or a short transfer, a refused close) reaches the programs' file back ends
// unchanged. A fault is chosen by what it hits: a transfer by a position
// among the bytes it moves, a seek by its target; never by the order or the
// number of the calls.
//
// Set in the environment of the program:
//   MIPTOOLS_FAULT_FILE  the file's name, exactly as the program opens it
//   MIPTOOLS_FAULT_USED  a file that receives the number (from 0) of each
//                        fault of the list when it first applies
//   MIPTOOLS_FAULT_TRACE a file that receives one line per transfer on the
//                        file: "read N@P" or "write N@P" for N bytes at
//                        position P, "other" for a read or write of another
//                        kind on its descriptor
//   MIPTOOLS_FAULTS      faults separated by ';', each one of
//     open=E             the open fails with error number E
//     fcntl              every change of the descriptor's flags fails
//     close              the close reports EIO (the file is released still)
//     read@P:K, write@P:K
//                        the first read or write whose bytes include
//                        position P: K is fail (EIO), eintr (interrupted
//                        before it moved anything) or short=N (it moves N
//                        bytes); each such fault applies once, and the first
//                        unused one that matches wins
//     seek@P, tell@P     the first seek to P, or the first position query
//                        while the stream is at P, fails (EIO); with ":pass"
//                        it goes through, and the next such fault applies
//                        to the next one
//
// Both file layers are covered: open/pread/pwrite/fcntl/close on descriptors,
// and fopen/fseeko/ftello/fread/fwrite/fclose on stdio streams, including a
// stream that fdopen makes of the file's descriptor.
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

enum class op { none, read, write, seek, tell };
enum class how { none, fail, eintr, shortx, pass };

struct transfer_fault {
	op what = op::none;
	long long at = 0;
	how kind = how::fail;
	size_t moved = 0;
	bool used = false;
	int number = 0; // in the list
};

// A fault of the open, the flags or the close: its number in the list, or -1.
struct call_fault {
	int number = -1;
	bool reported = false;
};

struct config {
	const char* file = nullptr;
	const char* used = nullptr;
	const char* trace = nullptr;
	int open_errno = 0;
	call_fault open, fcntl, close;
	transfer_fault faults[16];
	int count = 0;
};

bool starts(const char* s, const char* word)
{
	return std::strncmp(s, word, std::strlen(word)) == 0;
}

// One entry of MIPTOOLS_FAULTS, up to its ';' or the end.
void parse_entry(config& c, const char* e, int number)
{
	if (starts(e, "open=")) {
		c.open_errno = static_cast<int>(std::strtol(e + 5, nullptr, 10));
		c.open.number = number;
	} else if (starts(e, "fcntl")) {
		c.fcntl.number = number;
	} else if (starts(e, "close")) {
		c.close.number = number;
	} else if (c.count < 16) {
		transfer_fault f;
		f.number = number;
		f.what = starts(e, "read@") ? op::read : starts(e, "write@") ? op::write
		         : starts(e, "seek@") ? op::seek : starts(e, "tell@") ? op::tell : op::none;
		if (f.what == op::none)
			return;
		char* end = nullptr;
		f.at = std::strtoll(std::strchr(e, '@') + 1, &end, 10);
		if (*end == ':') {
			const char* k = end + 1;
			if (starts(k, "eintr")) {
				f.kind = how::eintr;
			} else if (starts(k, "pass")) {
				f.kind = how::pass;
			} else if (starts(k, "short=")) {
				f.kind = how::shortx;
				f.moved = std::strtoul(k + 6, nullptr, 10);
			}
		}
		c.faults[c.count++] = f;
	}
}

config& settings()
{
	static config c = [] {
		config r;
		r.file = std::getenv("MIPTOOLS_FAULT_FILE");
		r.used = std::getenv("MIPTOOLS_FAULT_USED");
		r.trace = std::getenv("MIPTOOLS_FAULT_TRACE");
		int number = 0;
		for (const char* e = std::getenv("MIPTOOLS_FAULTS"); e && *e;) {
			parse_entry(r, e, number++);
			const char* next = std::strchr(e, ';');
			e = next ? next + 1 : nullptr;
		}
		return r;
	}();
	return c;
}

template <class F>
F real(const char* name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Appends a line to a file with the raw descriptor calls, so that it never
// passes through the functions that the shim replaces.
void append(const char* path, const char* line, int n)
{
	static auto sys_open = real<int (*)(const char*, int, ...)>("open64");
	static auto sys_write = real<ssize_t (*)(int, const void*, size_t)>("write");
	static auto sys_close = real<int (*)(int)>("close");
	const int fd = sys_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0 || n < 0)
		return;
	(void)!sys_write(fd, line, static_cast<size_t>(n));
	sys_close(fd);
}

// Records that fault `number` has applied.
void report(int number)
{
	if (!settings().used || number < 0)
		return;
	char line[16];
	append(settings().used, line, std::snprintf(line, sizeof line, "%d\n", number));
}

// Records one transfer on the file.
void trace(op what, size_t n, long long pos)
{
	if (!settings().trace)
		return;
	char line[64];
	append(settings().trace, line,
	       std::snprintf(line, sizeof line, "%s %zu@%lld\n", what == op::read ? "read" : "write", n, pos));
}

// Whether a fault of the open, the flags or the close is set; reported at
// its first use.
bool applies(call_fault& f)
{
	if (f.number < 0)
		return false;
	if (!f.reported) {
		f.reported = true;
		report(f.number);
	}
	return true;
}

// The unused fault of a call of kind `what` that moves n bytes at pos (a
// seek or a query: n = 1), used up, or null.
transfer_fault* take(op what, long long pos, size_t n)
{
	config& c = settings();
	for (int i = 0; i < c.count; i++) {
		transfer_fault& f = c.faults[i];
		if (f.used || f.what != what || f.at < pos || f.at - pos >= static_cast<long long>(n))
			continue;
		f.used = true;
		report(f.number);
		return &f;
	}
	return nullptr;
}

int target_fd = -1;
FILE* target_file = nullptr;

bool is_target(const char* path)
{
	return path && settings().file && std::strcmp(path, settings().file) == 0;
}

// The open of either name; ap holds the mode when the flags create a file.
int open_common(const char* path, int flags, va_list ap, int (*sys)(const char*, int, ...))
{
	const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
	if (!is_target(path))
		return sys(path, flags, mode);
	if (applies(settings().open)) {
		errno = settings().open_errno;
		return -1;
	}
	const int fd = sys(path, flags, mode);
	if (fd >= 0)
		target_fd = fd;
	return fd;
}

// A positioned read or write of the target, failed, interrupted or cut short
// where a fault says so.
template <class Buf>
ssize_t positioned(op what, ssize_t (*sys)(int, Buf, size_t, off64_t), int fd, Buf buf, size_t n,
                   off64_t pos)
{
	if (fd != target_fd || target_fd < 0)
		return sys(fd, buf, n, pos);
	trace(what, n, pos);
	const transfer_fault* f = take(what, pos, n);
	if (!f)
		return sys(fd, buf, n, pos);
	if (f->kind == how::fail || f->kind == how::eintr) {
		errno = f->kind == how::fail ? EIO : EINTR;
		return -1;
	}
	return sys(fd, buf, f->moved < n ? f->moved : n, pos);
}

// A stdio read or write of the target, failed or cut short; stdio has no
// interrupted transfer of its own, so an "eintr" fails it too.
template <class Buf>
size_t buffered(op what, size_t (*sys)(Buf, size_t, size_t, FILE*), Buf buf, size_t size,
                size_t n, FILE* f)
{
	static auto tell = real<off64_t (*)(FILE*)>("ftello64");
	if (f != target_file || !target_file)
		return sys(buf, size, n, f);
	const off64_t pos = tell(f);
	trace(what, size * n, pos);
	const transfer_fault* t = take(what, pos, size * n);
	if (!t)
		return sys(buf, size, n, f);
	if (t->kind == how::shortx)
		return sys(buf, size, size == 0 ? 0 : (t->moved < size * n ? t->moved : size * n) / size, f);
	errno = EIO;
	return 0;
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
	return positioned(op::read, sys, fd, buf, n, pos);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t pos)
{
	static auto sys = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
	return positioned(op::write, sys, fd, buf, n, pos);
}

// A transfer of another kind on the file's descriptor: the back ends make
// none, so it is only traced.
ssize_t read(int fd, void* buf, size_t n)
{
	static auto sys = real<ssize_t (*)(int, void*, size_t)>("read");
	if (fd == target_fd && target_fd >= 0 && settings().trace)
		append(settings().trace, "other\n", 6);
	return sys(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n)
{
	static auto sys = real<ssize_t (*)(int, const void*, size_t)>("write");
	if (fd == target_fd && target_fd >= 0 && settings().trace)
		append(settings().trace, "other\n", 6);
	return sys(fd, buf, n);
}

int fcntl64(int fd, int cmd, ...)
{
	static auto sys = real<int (*)(int, int, ...)>("fcntl64");
	va_list ap;
	va_start(ap, cmd);
	void* arg = va_arg(ap, void*);
	va_end(ap);
	if (fd == target_fd && target_fd >= 0 && applies(settings().fcntl)) {
		errno = EIO;
		return -1;
	}
	return sys(fd, cmd, arg);
}

int close(int fd)
{
	static auto sys = real<int (*)(int)>("close");
	if (fd != target_fd || target_fd < 0)
		return sys(fd);
	target_fd = -1;
	const int r = sys(fd);
	if (applies(settings().close)) {
		errno = EIO;
		return -1;
	}
	return r;
}

FILE* fopen64(const char* path, const char* mode)
{
	static auto sys = real<FILE* (*)(const char*, const char*)>("fopen64");
	if (!is_target(path))
		return sys(path, mode);
	if (applies(settings().open)) {
		errno = settings().open_errno;
		return nullptr;
	}
	FILE* f = sys(path, mode);
	if (f)
		target_file = f;
	return f;
}

FILE* fopen(const char* path, const char* mode)
{
	return fopen64(path, mode);
}

// A stream made of the file's descriptor is the file's stream.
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
	if (f == target_file && target_file && whence == SEEK_SET) {
		const transfer_fault* t = take(op::seek, pos, 1);
		if (t && t->kind != how::pass) {
			errno = EIO;
			return -1;
		}
	}
	return sys(f, pos, whence);
}

off64_t ftello64(FILE* f)
{
	static auto sys = real<off64_t (*)(FILE*)>("ftello64");
	const off64_t pos = sys(f);
	if (f == target_file && target_file) {
		const transfer_fault* t = take(op::tell, pos, 1);
		if (t && t->kind != how::pass) {
			errno = EIO;
			return -1;
		}
	}
	return pos;
}

size_t fread(void* buf, size_t size, size_t n, FILE* f)
{
	static auto sys = real<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
	return buffered(op::read, sys, buf, size, n, f);
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f)
{
	static auto sys = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
	return buffered(op::write, sys, buf, size, n, f);
}

int fclose(FILE* f)
{
	static auto sys = real<int (*)(FILE*)>("fclose");
	if (f != target_file || !target_file)
		return sys(f);
	if (fileno(f) == target_fd)
		target_fd = -1;
	target_file = nullptr;
	const int r = sys(f);
	if (applies(settings().close)) {
		errno = EIO;
		return EOF;
	}
	return r;
}

} // extern "C"
