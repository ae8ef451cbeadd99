// POSIX implementation of the child-process harness: fork, pipes for
// standard input and output, optional resource limit and user switch, and
// a time limit after which the child is killed. In a
// cross build the child is started through the same emulator as the test.
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace harness {

namespace {

[[noreturn]] void child_fail(const char* what)
{
	const char* msg = strerror(errno);
	(void)!write(2, what, strlen(what));
	(void)!write(2, ": ", 2);
	(void)!write(2, msg, strlen(msg));
	(void)!write(2, "\n", 1);
	_exit(127);
}

// The emulator that runs cross-built programs, split into its words (tabs),
// or nothing for a native build.
std::vector<std::string> emulator_prefix()
{
	std::vector<std::string> words;
#ifdef MIPTOOLS_TEST_EMULATOR
	const std::string all = MIPTOOLS_TEST_EMULATOR;
	std::size_t start = 0;
	while (start <= all.size()) {
		std::size_t end = all.find('\t', start);
		if (end == std::string::npos)
			end = all.size();
		if (end > start)
			words.push_back(all.substr(start, end - start));
		start = end + 1;
	}
#endif
	return words;
}

// Whether the environment entry NAME=VALUE is one that `extra` sets.
bool replaced(const std::vector<std::pair<std::string, std::string>>& extra, const char* entry)
{
	const std::string_view e(entry);
	return std::any_of(extra.begin(), extra.end(), [e](const auto& v) {
		return e.size() > v.first.size() && e.compare(0, v.first.size(), v.first) == 0 &&
		       e[v.first.size()] == '=';
	});
}

// A descriptor that becomes readable when the child ends (Linux 5.3 and
// later), or -1 where there is none.
int open_pidfd(pid_t pid)
{
#if defined(SYS_pidfd_open)
	return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
	(void)pid;
	return -1;
#endif
}

} // namespace

result run(const std::string& program, const std::vector<std::string>& args,
           const run_options& opt)
{
	int in_pipe[2], out_pipe[2];
	if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0)
		throw std::runtime_error("pipe failed");
	int in_file = -1;
	if (opt.stdin_path && (in_file = open(opt.stdin_path->c_str(), O_RDONLY | O_CLOEXEC)) < 0)
		throw std::runtime_error("cannot open " + *opt.stdin_path);

	if (opt.address_space_limit && !supports_address_space_limit())
		throw std::runtime_error("no address-space limit here; check supports_address_space_limit()");
	std::vector<std::string> argv_store = command_line(program, args);
	if (opt.host_program) {
		argv_store = {program};
		argv_store.insert(argv_store.end(), args.begin(), args.end());
	}
	std::vector<char*> argv;
	for (auto& a : argv_store)
		argv.push_back(a.data());
	argv.push_back(nullptr);

	// The environment is built before the fork, so the child only calls
	// what is safe there.
	std::vector<std::string> env_store;
	for (char** e = environ; *e; e++)
		if (!replaced(opt.env, *e))
			env_store.emplace_back(*e);
	for (const auto& [name, value] : opt.env)
		env_store.push_back(name + "=" + value);
	std::vector<char*> envp;
	for (auto& e : env_store)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	// A reader that reads nothing is gone before the child starts, so that
	// no write of the child can reach the pipe.
	const bool reader_gone = opt.output_limit && *opt.output_limit == 0;
	if (reader_gone)
		close(out_pipe[0]);

	pid_t pid = fork();
	if (pid < 0)
		throw std::runtime_error("fork failed");
	if (pid == 0) {
		dup2(in_file >= 0 ? in_file : in_pipe[0], 0);
		if (opt.stdout_path) {
			int fd = open(opt.stdout_path->c_str(), opt.stdout_read_only ? O_RDONLY : O_WRONLY);
			if (fd < 0 || dup2(fd, 1) < 0)
				child_fail("stdout");
			close(fd);
		} else {
			dup2(out_pipe[1], 1);
		}
		close(in_pipe[0]);
		close(in_pipe[1]);
		if (!reader_gone)
			close(out_pipe[0]);
		close(out_pipe[1]);
		for (int fd : opt.closed)
			close(fd);
		signal(SIGPIPE, opt.ignore_sigpipe ? SIG_IGN : SIG_DFL);
		if (opt.address_space_limit) {
			struct rlimit rl;
			rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(*opt.address_space_limit);
			if (setrlimit(RLIMIT_AS, &rl) != 0)
				child_fail("setrlimit");
		}
		if (opt.file_size_limit) {
			// Set either way: the test itself may have inherited SIGXFSZ ignored.
			signal(SIGXFSZ, opt.default_sigxfsz ? SIG_DFL : SIG_IGN);
			struct rlimit rl;
			rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(*opt.file_size_limit);
			if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
				child_fail("setrlimit");
		}
		if (opt.run_as_uid) {
			if (setgroups(0, nullptr) != 0 || setgid(*opt.run_as_uid) != 0 ||
			    setuid(*opt.run_as_uid) != 0)
				child_fail("setuid");
		}
		execve(argv[0], argv.data(), envp.data());
		child_fail("execve");
	}
	close(in_pipe[0]);
	close(out_pipe[1]);

	// One loop feeds the input, reads the output and waits for the end,
	// so that the time limit bounds all three, whatever the child does.
	using clock = std::chrono::steady_clock;
	const bool limited = opt.time_limit.count() > 0;
	const clock::time_point deadline = clock::now() + opt.time_limit;
	const int pidfd = open_pidfd(pid);
	void (*old)(int) = signal(SIGPIPE, SIG_IGN);
	int in_fd = in_pipe[1];
	fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
	int out_fd = reader_gone ? -1 : out_pipe[0];
	std::size_t fed = 0;
	bool ended = false;
	int st = 0;
	struct rusage usage {};
	result r;
	char buf[65536];
	const auto reap = [&](int flags) {
		pid_t got;
		while ((got = wait4(pid, &st, flags, &usage)) < 0 && errno == EINTR) {
		}
		ended = got == pid;
	};
	const auto close_fd = [](int& fd) {
		if (fd >= 0)
			close(fd);
		fd = -1;
	};
	for (;;) {
		if (in_fd >= 0 && fed == opt.input.size())
			close_fd(in_fd);
		if (out_fd >= 0 && opt.output_limit && r.out.size() >= *opt.output_limit)
			close_fd(out_fd);
		if (in_fd < 0 && out_fd < 0 && !ended && pidfd < 0)
			reap(WNOHANG);
		if (in_fd < 0 && out_fd < 0 && ended)
			break;
		int wait_ms = -1;
		if (limited) {
			const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
			if (left.count() <= 0) {
				r.timed_out = true;
				break;
			}
			wait_ms = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
		}
		pollfd fds[3];
		nfds_t n = 0;
		const auto watch = [&](int fd, short events) {
			if (fd < 0)
				return -1;
			fds[n] = pollfd{fd, events, 0};
			return static_cast<int>(n++);
		};
		const int in_at = watch(in_fd, POLLOUT);
		const int out_at = watch(out_fd, POLLIN);
		const int end_at = watch(ended ? -1 : pidfd, POLLIN);
		// Without a process descriptor the end is looked for every few
		// milliseconds once both pipes are done.
		if (pidfd < 0 && in_fd < 0 && out_fd < 0)
			wait_ms = wait_ms < 0 ? 5 : std::min(wait_ms, 5);
		if (poll(fds, n, wait_ms) < 0 && errno != EINTR)
			throw std::runtime_error("poll failed");
		if (in_at >= 0 && fds[in_at].revents) {
			ssize_t w = write(in_fd, opt.input.data() + fed, opt.input.size() - fed);
			if (w > 0)
				fed += static_cast<std::size_t>(w);
			else if (errno != EINTR && errno != EAGAIN)
				close_fd(in_fd); // the child does not read its input
		}
		if (out_at >= 0 && fds[out_at].revents) {
			std::size_t want = sizeof buf;
			if (opt.output_limit)
				want = std::min(want, *opt.output_limit - r.out.size());
			ssize_t got = read(out_fd, buf, want);
			if (got > 0)
				r.out.append(buf, static_cast<std::size_t>(got));
			else if (got == 0 || errno != EINTR)
				close_fd(out_fd);
		}
		if (end_at >= 0 && fds[end_at].revents)
			reap(WNOHANG);
	}
	close_fd(in_fd);
	close_fd(out_fd);
	if (!ended) {
		// Only a timed-out run gets here: the child, not yet reaped, still
		// owns its process id.
		kill(pid, SIGKILL);
		reap(0);
	}
	if (pidfd >= 0)
		close(pidfd);
	signal(SIGPIPE, old);
	r.max_rss_kib = usage.ru_maxrss;
	if (in_file >= 0) {
		r.input_consumed = lseek(in_file, 0, SEEK_CUR);
		close(in_file);
	}
	if (WIFEXITED(st))
		r.status = WEXITSTATUS(st);
	else if (WIFSIGNALED(st))
		r.status = 128 + WTERMSIG(st);
	return r;
}

bool is_root()
{
	return geteuid() == 0;
}

bool supports_file_size_limit()
{
	return true;
}

bool supports_address_space_limit()
{
	return emulator_prefix().empty();
}

std::vector<std::string> command_line(const std::string& program,
                                      const std::vector<std::string>& args)
{
	std::vector<std::string> words = emulator_prefix();
	words.push_back(program);
	words.insert(words.end(), args.begin(), args.end());
	return words;
}

std::optional<unsigned> unprivileged_uid()
{
	if (const passwd* pw = getpwnam("nobody"))
		return static_cast<unsigned>(pw->pw_uid);
	return std::nullopt;
}

file_lease::file_lease(const std::string& path, bool write)
{
#if defined(F_SETLEASE)
	// The kernel tells the holder with SIGIO that another process wants the
	// file; the signal's default action would end the test.
	signal(SIGIO, SIG_IGN);
	fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd_ < 0)
		refused_ = "cannot open " + path + ": " + strerror(errno);
	else if (fcntl(fd_, F_SETLEASE, write ? F_WRLCK : F_RDLCK) != 0)
		refused_ = std::string("no lease granted (F_SETLEASE: ") + strerror(errno) + ")";
#else
	(void)path;
	(void)write;
	refused_ = "this system has no file leases (F_SETLEASE)";
#endif
}

file_lease::~file_lease()
{
	if (fd_ >= 0)
		close(fd_);
}

scratch_dir::scratch_dir()
{
	std::string tmpl = (std::filesystem::temp_directory_path() / "miptools-XXXXXX").string();
	if (!mkdtemp(tmpl.data()))
		throw std::runtime_error("mkdtemp failed");
	root_ = tmpl;
	// Readable and searchable by an unprivileged child.
	std::filesystem::permissions(root_, std::filesystem::perms::owner_all |
	                                        std::filesystem::perms::group_read |
	                                        std::filesystem::perms::group_exec |
	                                        std::filesystem::perms::others_read |
	                                        std::filesystem::perms::others_exec);
}

scratch_dir::~scratch_dir()
{
	std::error_code ec;
	std::filesystem::remove_all(root_, ec);
}

std::string scratch_dir::path(const std::string& name) const
{
	return root_ + "/" + name;
}

} // namespace harness
