// Both tools on a pseudo-terminal: mipwash's prompt is on the screen before
// the user types anything, and the typed answer decides; names read from a
// file reach the screen without their control bytes. Every wait is bounded.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "listing.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(20);


const std::string prompt = harness::crlf(listing::mipwash_prompt);

class terminal_run {
public:
	explicit terminal_run(const std::string& path, const std::string& program = MIPWASH_PATH)
	{
		std::vector<std::string> words = harness::command_line(program, {path});
		std::vector<char*> argv;
		for (auto& w : words)
			argv.push_back(w.data());
		argv.push_back(nullptr);
		pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
		if (pid_ == 0) {
			execv(argv[0], argv.data());
			_exit(127);
		}
	}
	~terminal_run()
	{
		if (pid_ > 0 && status_ < 0) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
		if (master_ >= 0)
			close(master_);
	}
	terminal_run(const terminal_run&) = delete;
	terminal_run& operator=(const terminal_run&) = delete;

	bool started() const { return pid_ > 0 && master_ >= 0; }

	// Reads what the program shows until `done` holds for it, the program
	// closes the terminal, or the patience runs out.
	template <class Pred>
	std::string read_until(Pred done)
	{
		std::string got;
		const auto deadline = clock_type::now() + patience;
		while (!done(got) && clock_type::now() < deadline) {
			pollfd p{master_, POLLIN, 0};
			const int r = poll(&p, 1, 100);
			if (r < 0 && errno == EINTR)
				continue;
			if (r <= 0)
				continue;
			char buf[4096];
			const ssize_t n = read(master_, buf, sizeof buf);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				break; // EIO once the program has closed the terminal
			got.append(buf, static_cast<std::size_t>(n));
		}
		return got;
	}

	bool type(const std::string& s)
	{
		return write(master_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
	}

	// The exit status, or -1 when the program did not end in time.
	int wait()
	{
		const auto deadline = clock_type::now() + patience;
		while (clock_type::now() < deadline) {
			int st = 0;
			const pid_t r = waitpid(pid_, &st, WNOHANG);
			if (r == pid_) {
				status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
				return status_;
			}
			if (r < 0 && errno != EINTR)
				return -1;
			usleep(10000);
		}
		return -1;
	}

private:
	int master_ = -1;
	pid_t pid_ = -1;
	int status_ = -1;
};

bool ends_with(const std::string& s, const std::string& tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct pty_case {
	std::string label;
	std::string typed;
	std::string shown_after; // what the terminal shows after the prompt
	bool cleaned;
};

TEST(MipwashTerminal, PromptShowsBeforeAnyInput)
{
	const auto m = fixture::make_map({{std::string("stone\0rs\\Michel\0", 16)}});
	auto cleaned = m.data;
	for (std::size_t i = 6; i < 16; i++)
		cleaned[static_cast<std::size_t>(m.header_pos[0]) + i] = 0;

	harness::scratch_dir dir;
	const std::string path = dir.path("e1m1.bsp");
	const pty_case cases[] = {
		{"n", "n\n", "n\r\n", false},
		{"no", "no\n", "no\r\n", false},
		{"y", "y\n", "y\r\n" + harness::crlf("*** Processing \"" + path + "\"\n(1 textures)\n"), true},
		// The terminal's end-of-input character at the start of a line.
		{"end of input", "\x04", "\r\n", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		fixture::write_file(path, m.data);
		terminal_run run(path);
		ASSERT_TRUE(run.started());

		const std::string before = run.read_until(
			[](const std::string& s) { return ends_with(s, "[Y/N] "); });
		EXPECT_EQ(before, prompt) << "the prompt is not shown before any input";
		EXPECT_EQ(fixture::read_file(path), m.data);

		ASSERT_TRUE(run.type(c.typed));
		const std::string after = run.read_until([](const std::string&) { return false; });
		EXPECT_EQ(after, c.shown_after);
		EXPECT_EQ(run.wait(), 0);
		EXPECT_EQ(fixture::read_file(path), c.cleaned ? cleaned : m.data);
	}
}

// With the terminal's output stopped (XOFF), an unbuffered program blocks
// in its first write after the answer, the "*** Processing" line, before it
// opens the file; a program that held its output back would clean the file
// and only then wait. Released with XON, it finishes.
TEST(MipwashTerminal, OutputIsWrittenAtOnce)
{
	const auto m = fixture::make_map({{std::string("stone\0rs\\Michel\0", 16)}});
	harness::scratch_dir dir;
	const std::string path = dir.path("e1m1.bsp");
	fixture::write_file(path, m.data);
	terminal_run run(path);
	ASSERT_TRUE(run.started());
	EXPECT_EQ(run.read_until([](const std::string& s) { return ends_with(s, "[Y/N] "); }), prompt);

	ASSERT_TRUE(run.type("\x13y\n"));
	const auto until = clock_type::now() + std::chrono::milliseconds(300);
	while (clock_type::now() < until) {
		ASSERT_EQ(fixture::read_file(path), m.data) << "the file was processed with output pending";
		usleep(20000);
	}
	ASSERT_TRUE(run.type("\x11"));
	const std::string after = run.read_until([](const std::string&) { return false; });
	EXPECT_EQ(after, "y\r\n" + harness::crlf("*** Processing \"" + path + "\"\n(1 textures)\n"));
	EXPECT_EQ(run.wait(), 0);
	EXPECT_NE(fixture::read_file(path), m.data);
}

// A map can carry any bytes in its names. On a terminal each control byte of
// a texture or entry name shows as '?', one for one, so the 56-column field
// keeps its width and no escape sequence reaches the screen (here: clear the
// screen, retitle the window, ring the bell); bytes from 0x80 up stand.
// Through a pipe the same runs print the bytes unchanged.
TEST(Terminal, ControlBytesOfNamesShowAsQuestionMarks)
{
	const std::string texture = std::string("\x1b[2J\x07\x7f\x01" "a\xe9", 9);
	const std::string entry = "maps/\x1b]0;pwned\x07.bsp";
	const std::string texture_shown = "?[2J???a\xe9";
	const std::string entry_shown = "maps/?]0;pwned?.bsp";
	const auto m = fixture::make_map({{texture, 64, 64}});
	const auto p = fixture::make_pak({{entry, m.data}});
	harness::scratch_dir dir;
	const std::string path = dir.path("pak0.pak");

	const auto view_out = [&](const std::string& e, const std::string& t) {
		return listing::mipview_banner + listing::processing(path) + "Found map \"" + e + "\" " +
		       listing::count_line(1, 1) + listing::texture_line(t, 64, 64) + "\n";
	};
	const auto wash_out = [&](const std::string& e) {
		return listing::processing(path) + "Found map \"" + e + "\" (1 textures)\n\n";
	};
	// Nothing below 0x20 but the line ends, and no DEL.
	const auto no_control_bytes = [](const std::string& s) {
		for (const char ch : s) {
			const auto c = static_cast<unsigned char>(ch);
			if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7f)
				return false;
		}
		return true;
	};

	fixture::write_file(path, p.data);
	{
		terminal_run run(path, MIPVIEW_PATH);
		ASSERT_TRUE(run.started());
		const std::string shown = run.read_until([](const std::string&) { return false; });
		EXPECT_EQ(shown, harness::crlf(view_out(entry_shown, texture_shown)));
		EXPECT_TRUE(no_control_bytes(shown));
		EXPECT_EQ(run.wait(), 0);
	}
	{
		terminal_run run(path);
		ASSERT_TRUE(run.started());
		EXPECT_EQ(run.read_until([](const std::string& s) { return ends_with(s, "[Y/N] "); }), prompt);
		ASSERT_TRUE(run.type("y\n"));
		const std::string shown = run.read_until([](const std::string&) { return false; });
		EXPECT_EQ(shown, "y\r\n" + harness::crlf(wash_out(entry_shown)));
		EXPECT_TRUE(no_control_bytes(shown));
		EXPECT_EQ(run.wait(), 0);
	}

	fixture::write_file(path, p.data);
	auto r = harness::run(MIPVIEW_PATH, {path});
	EXPECT_EQ(r.out, view_out(entry, texture));
	EXPECT_EQ(r.status, 0);
	harness::run_options opt;
	opt.input = "y\n";
	r = harness::run(MIPWASH_PATH, {path}, opt);
	EXPECT_TRUE(ends_with(r.out, "[Y/N] " + wash_out(entry))) << r.out;
	EXPECT_EQ(r.status, 0);
}

} // namespace
