// Runs a built program as a child process with given arguments and standard
// input, and captures its standard output and exit status; plus a scratch
// folder per test. One implementation per platform family: POSIX and
// Windows.
#ifndef MIPTOOLS_TESTS_HARNESS_H
#define MIPTOOLS_TESTS_HARNESS_H

#include <cstdint>
#include <optional>
#include <cstddef>
#include <utility>
#include <string>
#include <vector>

namespace harness {

struct run_options {
	// Everything the child finds on standard input, then end of input.
	std::string input;
	// File-size limit in bytes for the child (SIGXFSZ ignored), if set.
	std::optional<std::uint64_t> file_size_limit;
	// Run as this user and group id (needs root), if set.
	std::optional<unsigned> run_as_uid;
	// Keep standard output exactly as written. Otherwise the platform's text
	// line ends (CR LF on Windows) come back as "\n", so expected outputs
	// are written once for every platform.
	bool raw_output = false;
	// Extra environment variables of the child, on top of the parent's.
	std::vector<std::pair<std::string, std::string>> env;
	// Standard output goes to this file (such as /dev/full) instead of being
	// captured, if set.
	std::optional<std::string> stdout_path;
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
