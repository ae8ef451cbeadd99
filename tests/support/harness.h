// Runs a built program as a child process with given arguments and standard
// input, and captures its standard output and exit status, within a time
// limit; plus a scratch folder per test. One implementation per platform
// family: POSIX and Windows.
#ifndef MIPTOOLS_TESTS_HARNESS_H
#define MIPTOOLS_TESTS_HARNESS_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <cstddef>
#include <utility>
#include <string>
#include <vector>

// Defined in a build instrumented by a sanitizer, whose own bookkeeping makes
// a child's memory figures and address-space limits meaningless.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIPTOOLS_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
	__has_feature(thread_sanitizer)
#define MIPTOOLS_SANITIZED_BUILD 1
#endif
#endif

namespace harness {

#if defined(MIPTOOLS_SANITIZED_BUILD)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif

// Whether a program of this build can be granted one buffer of `bytes`: no
// object exceeds PTRDIFF_MAX bytes, so a 32-bit program refuses a request of
// 2 GiB or more without asking the system.
constexpr bool host_can_grant(std::uint64_t bytes)
{
	return bytes <= static_cast<std::uint64_t>(PTRDIFF_MAX);
}

// The text with every "\n" written as "\r\n", as a terminal or a Windows
// text stream puts it out.
inline std::string crlf(const std::string& s)
{
	std::string out;
	for (char c : s) {
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

struct run_options {
	// Everything the child finds on standard input, then end of input.
	std::string input;
	// File-size limit in bytes for the child (SIGXFSZ ignored), if set.
	std::optional<std::uint64_t> file_size_limit;
	// With file_size_limit: SIGXFSZ at its default action, which ends the
	// process, as a shell with `ulimit -f` leaves it.
	bool default_sigxfsz = false;
	// Run as this user and group id (needs root), if set.
	std::optional<unsigned> run_as_uid;
	// Keep standard output exactly as written. Otherwise the platform's text
	// line ends (CR LF on Windows) come back as "\n", so expected outputs
	// are written once for every platform.
	bool raw_output = false;
	// Extra environment variables of the child, on top of the parent's (in
	// place of the parent's of the same name).
	std::vector<std::pair<std::string, std::string>> env;
	// Standard output goes to this file (such as /dev/full) instead of being
	// captured, if set (POSIX only).
	std::optional<std::string> stdout_path;
	// With stdout_path: the file is opened read-only, as a directory can only
	// be, so that every write to standard output fails.
	bool stdout_read_only = false;
	// Standard descriptors (0, 1, 2) that the child starts without: closed
	// on POSIX, with no handle on Windows. Nothing is captured from a child
	// without descriptor 1.
	std::vector<int> closed;
	// Stop reading standard output after this many bytes and close the pipe.
	std::optional<std::size_t> output_limit;
	// The child starts with SIGPIPE ignored instead of its default action.
	bool ignore_sigpipe = false;
	// Address-space limit in bytes for the child, if set.
	std::optional<std::uint64_t> address_space_limit;
	// The program is one of this machine's own (such as strace), started as
	// it is in a cross build too, not behind the emulator.
	bool host_program = false;
	// Standard input is this regular file instead of `input`, if set; how far
	// the child read it comes back in result::input_consumed.
	std::optional<std::string> stdin_path;
	// The child is killed (SIGKILL, or TerminateProcess with status 137 on
	// Windows) once it has run this long, and result::timed_out says so;
	// zero for no limit. The default is generous: the slowest run of the
	// suite, under wine on two busy processors, takes about 8 seconds.
	std::chrono::milliseconds time_limit = std::chrono::seconds(60);
};

struct result {
	std::string out;   // everything written to standard output
	int status = -1;   // exit status, or 128 + signal number
	// Peak resident memory of the child, in KiB; -1 when the system does not
	// tell it (wine).
	long max_rss_kib = 0;
	// With run_options::stdin_path: the offset of the file shared with the
	// child, after its end.
	std::int64_t input_consumed = -1;
	// The time limit passed before the child had ended and closed its
	// output; the child was killed, and status says how it ended.
	bool timed_out = false;
};

result run(const std::string& program, const std::vector<std::string>& args,
           const run_options& opt = {});

// True when the tests run with root rights (never on Windows).
bool is_root();

// Whether run_options::file_size_limit can be honoured here (POSIX only);
// tests that need it skip elsewhere.
bool supports_file_size_limit();

// Whether run_options::address_space_limit can be honoured here: not on
// Windows, nor for a program under qemu-user, which keeps a limit set by
// the program from the host and itself needs more address space than the
// tests allow.
bool supports_address_space_limit();

// The command that starts `program` with `args` here: behind the emulator in
// a cross build, for tests that start a program by other means than run().
std::vector<std::string> command_line(const std::string& program,
                                      const std::vector<std::string>& args);

// An unprivileged user id to run a child as (nobody), when there is one.
std::optional<unsigned> unprivileged_uid();

// A lease on a file, as file servers take one (Linux's F_SETLEASE), held by
// the test while this object lives: a read lease refuses another process's
// non-blocking open for writing, a write lease every such open. It needs the
// file's owner or CAP_LEASE, and a file system that grants leases.
class file_lease {
public:
	file_lease(const std::string& path, bool write);
	~file_lease();
	file_lease(const file_lease&) = delete;
	file_lease& operator=(const file_lease&) = delete;
	// Empty while the lease is held, else why it could not be taken.
	const std::string& refused() const { return refused_; }

private:
	int fd_ = -1;
	std::string refused_;
};

// A fresh, empty folder that is removed with this object.
class scratch_dir {
public:
	scratch_dir();
	~scratch_dir();
	scratch_dir(const scratch_dir&) = delete;
	scratch_dir& operator=(const scratch_dir&) = delete;
	std::string path(const std::string& name) const;
	const std::string& root() const { return root_; }

private:
	std::string root_;
};

} // namespace harness

#endif
