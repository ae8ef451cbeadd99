// Behaviour that only Windows shows: text-mode line ends on standard output,
// an argument that reaches the tools without wildcard expansion, the causes
// of a failed open that count as denied access (a directory, a read-only
// file opened for writing, a file another process holds without sharing)
// against those that count as a missing file, and the wait for Enter that
// keeps a console window of the program's own open at the end.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "listing.h"

namespace {

const std::string& view_banner = listing::mipview_banner;
const std::string& wash_prompt = listing::mipwash_prompt;
const std::string denied = "Warning: can not access file - write protected or a directory?\n";
const std::string not_found = "Warning: file not found\n";

harness::result wash(const std::string& path, bool raw = false)
{
	harness::run_options opt;
	opt.input = "y\n";
	opt.raw_output = raw;
	return harness::run(MIPWASH_PATH, {path}, opt);
}

harness::result view(const std::string& path, bool raw = false)
{
	harness::run_options opt;
	opt.raw_output = raw;
	return harness::run(MIPVIEW_PATH, {path}, opt);
}

using listing::processing;


fixture::map small_map()
{
	return fixture::make_map({{std::string("stone\0old", 9), 64, 32}});
}

std::string listing_of_small_map()
{
	return "1 texture entries with 1 textures\n\"stone" + std::string(51, ' ') + "\"    64    32\n";
}

TEST(WindowsConsole, StandardOutputHasTextModeLineEnds)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("a.bsp");
	fixture::write_file(path, small_map().data);

	auto v = view(path, true);
	EXPECT_EQ(v.out, harness::crlf(view_banner + processing(path) + listing_of_small_map()));
	auto w = wash(path, true);
	EXPECT_EQ(w.out, harness::crlf(wash_prompt + processing(path) + "(1 textures)\n"));
	EXPECT_EQ(w.status, 0);
	// The file itself is binary: no byte was added or changed but the name.
	auto want = small_map().data;
	for (std::size_t i = 5; i < 9; i++)
		want[static_cast<std::size_t>(small_map().header_pos[0]) + i] = 0;
	EXPECT_EQ(fixture::read_file(path), want);
}

TEST(WindowsCommandLine, WildcardsReachTheToolsUnexpanded)
{
	harness::scratch_dir dir;
	const auto m = small_map();
	fixture::write_file(dir.path("a.bsp"), m.data);
	for (const char* pattern : {"*.bsp", "?.bsp", "a.bs?"}) {
		const std::string arg = dir.path(pattern);
		auto v = view(arg);
		EXPECT_EQ(v.out, view_banner + processing(arg) + not_found) << pattern;
		auto w = wash(arg);
		EXPECT_EQ(w.out, wash_prompt + processing(arg) + not_found) << pattern;
		EXPECT_EQ(w.status, 0) << pattern;
	}
	EXPECT_EQ(fixture::read_file(dir.path("a.bsp")), m.data);
	// A blank inside the one argument is no separator either.
	const std::string spaced = dir.path("two words.bsp");
	fixture::write_file(spaced, m.data);
	EXPECT_EQ(view(spaced).out, view_banner + processing(spaced) + listing_of_small_map());
}

// The checker expands * and ? itself, as a shell would on POSIX: the
// matches in byte order of their names, each one's section as a run on it
// alone prints it; a word that matches nothing stays as it is.
const std::string check_banner = "MipCheck\nPart of miptools, free software under the MIT license.\n\n";

std::string check_alone(const std::string& path)
{
	const harness::result r = harness::run(MIPCHECK_PATH, {path});
	EXPECT_EQ(r.out.substr(0, check_banner.size()), check_banner) << path;
	return r.out.substr(std::min(check_banner.size(), r.out.size()));
}

TEST(WindowsCommandLine, CheckerExpandsWildcardsInByteOrder)
{
	harness::scratch_dir dir;
	const auto m = small_map();
	for (const char* name : {"c.bsp", "A.bsp", "b.bsp", "B_2.bsp", "notes.txt", "ab.bsp"})
		fixture::write_file(dir.path(name), m.data);
	fixture::write_file(dir.path("x.pak"), fixture::make_pak({{"maps/s.bsp", m.data}}).data);
	const struct {
		const char* pattern;
		std::vector<std::string> matches;
	} rows[] = {
		// 'A' and 'B' before '_' and the small letters.
		{"*.bsp", {"A.bsp", "B_2.bsp", "ab.bsp", "b.bsp", "c.bsp"}},
		{"?.bsp", {"A.bsp", "b.bsp", "c.bsp"}},
		{"*.pak", {"x.pak"}},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.pattern);
		std::string expected = check_banner;
		for (const std::string& name : row.matches)
			expected += check_alone(dir.path(name));
		if (row.matches.size() > 1)
			expected += "summary: " + std::to_string(row.matches.size()) + " files, status 0: 0, status 1: " +
			            std::to_string(row.matches.size()) + ", status 2: 0\n";
		const harness::result r = harness::run(MIPCHECK_PATH, {dir.path(row.pattern)});
		EXPECT_EQ(r.out, expected);
		EXPECT_EQ(r.status, 1);
	}
	// Two patterns and a plain word keep their places.
	const harness::result two =
		harness::run(MIPCHECK_PATH, {dir.path("c.*"), dir.path("a.bsp"), dir.path("?.pak")});
	EXPECT_EQ(two.out, check_banner + check_alone(dir.path("c.bsp")) + check_alone(dir.path("a.bsp")) +
	                       check_alone(dir.path("x.pak")) + "summary: 3 files, status 0: 0, status 1: 3, status 2: 0\n");
	// No match: the word as given, a missing file.
	for (const char* pattern : {"*.none", "zz?.bsp"}) {
		const std::string word = dir.path(pattern);
		const harness::result r = harness::run(MIPCHECK_PATH, {word});
		EXPECT_EQ(r.out, check_banner + processing(word) + not_found) << pattern;
		EXPECT_EQ(r.status, 2) << pattern;
	}
	// The files are only read.
	EXPECT_EQ(fixture::read_file(dir.path("c.bsp")), m.data);
}

TEST(WindowsOpen, DirectoryIsDenied)
{
	harness::scratch_dir dir;
	for (const char* name : {"maps.bsp", "pak0.pak"}) {
		const std::string path = dir.path(name);
		std::filesystem::create_directory(path);
		EXPECT_EQ(view(path).out, view_banner + processing(path) + denied) << name;
		auto w = wash(path);
		EXPECT_EQ(w.out, wash_prompt + processing(path) + denied) << name;
		EXPECT_EQ(w.status, 0) << name;
	}
}

TEST(WindowsOpen, ReadOnlyFileIsDeniedToTheCleanerOnly)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("ro.bsp");
	const auto m = small_map();
	fixture::write_file(path, m.data);
	ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
	EXPECT_EQ(view(path).out, view_banner + processing(path) + listing_of_small_map());

	// Wine keeps the attribute as the file's Unix write permission, which a
	// process running as root passes; then nothing here can deny the write.
	HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
	                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (probe != INVALID_HANDLE_VALUE) {
		CloseHandle(probe);
		GTEST_SKIP() << "the read-only attribute does not stop a write open here "
		                "(wine running as root)";
	}
	auto w = wash(path);
	EXPECT_EQ(w.out, wash_prompt + processing(path) + denied);
	EXPECT_EQ(w.status, 0);
	EXPECT_EQ(fixture::read_file(path), m.data);
}

TEST(WindowsOpen, FileHeldWithoutSharingIsDenied)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("held.bsp");
	const auto m = small_map();
	fixture::write_file(path, m.data);
	HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
	                       FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(h, INVALID_HANDLE_VALUE);
	auto w = wash(path);
	auto v = view(path);
	CloseHandle(h);
	EXPECT_EQ(w.out, wash_prompt + processing(path) + denied);
	EXPECT_EQ(w.status, 0);
	EXPECT_EQ(v.out, view_banner + processing(path) + denied);
	EXPECT_EQ(fixture::read_file(path), m.data);
}

TEST(WindowsOpen, OtherCausesAreNotFound)
{
	harness::scratch_dir dir;
	const std::string cases[] = {
		dir.path("missing.bsp"),
		dir.path("no such folder\\e1m1.bsp"),
		dir.path("a<b.bsp"),
		dir.path("a|b.pak"),
		// The harness must quote these so that they arrive as one argument.
		dir.path("a\"b.bsp"),
		dir.path("back\\\\\"slash.bsp"),
		dir.path("ends in a folder\\"),
	};
	for (const std::string& path : cases) {
		EXPECT_EQ(view(path).out, view_banner + processing(path) + not_found) << path;
		auto w = wash(path);
		EXPECT_EQ(w.out, wash_prompt + processing(path) + not_found) << path;
		EXPECT_EQ(w.status, 0) << path;
	}
}

// ---- a console window of the program's own ---------------------------------

// Explorer starts a console program in a new console that serves it alone.
// CREATE_NO_WINDOW makes the same console without its window, which wine
// gives even without a display. The test reaches that console's input and
// screen through handles that it opens while attached for a moment, and it
// is attached only while the program is blocked before its end (waiting for
// its answer, or reading a pipe), so that the program still counts itself
// alone on the console when it decides whether to wait.
class own_console {
public:
	own_console(const std::string& command_line, const std::string& folder)
	{
		STARTUPINFOA si{};
		si.cb = sizeof si;
		std::string line = command_line;
		bool started = false;
		// wine now and then fails a start with an internal error under load.
		for (int attempt = 0; attempt < 5 && !started; attempt++) {
			started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
			                         CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, folder.c_str(),
			                         &si, &pi_) != 0;
			if (!started && GetLastError() != ERROR_INTERNAL_ERROR)
				break;
			if (!started)
				Sleep(100);
		}
		if (!started)
			throw std::runtime_error("CreateProcess failed with error " +
			                         std::to_string(GetLastError()) + " for " + command_line);
		// In a job, the program and whatever it starts (a shell's child) can
		// be ended together when the test is done with them.
		AssignProcessToJobObject(job_, pi_.hProcess);
		ResumeThread(pi_.hThread);
	}
	own_console(const own_console&) = delete;
	own_console& operator=(const own_console&) = delete;
	~own_console()
	{
		if (job_) {
			TerminateJobObject(job_, 1);
			CloseHandle(job_);
		}
		if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) {
			TerminateProcess(pi_.hProcess, 1);
			WaitForSingleObject(pi_.hProcess, INFINITE);
		}
		for (HANDLE h : {in_, out_})
			if (h != INVALID_HANDLE_VALUE)
				CloseHandle(h);
		CloseHandle(pi_.hThread);
		CloseHandle(pi_.hProcess);
	}

	// Attaches to the program's console, opens its input and screen, and
	// detaches. False when this system gives no console to reach.
	bool reach()
	{
		const bool had_console = GetConsoleWindow() != nullptr;
		FreeConsole();
		bool attached = false;
		for (int i = 0; i < 500 && !attached; i++) {
			attached = AttachConsole(pi_.dwProcessId) != 0;
			if (!attached)
				Sleep(20);
		}
		if (attached) {
			in_ = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
			                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
			out_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
			                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
			FreeConsole();
		}
		if (had_console)
			AttachConsole(ATTACH_PARENT_PROCESS);
		DWORD mode = 0;
		return attached && GetConsoleMode(in_, &mode) && GetConsoleMode(out_, &mode);
	}

	// Puts keys into the console's input as if typed: '\r' is Enter.
	void type(const std::string& keys)
	{
		for (char c : keys) {
			INPUT_RECORD r[2]{};
			for (int i = 0; i < 2; i++) {
				KEY_EVENT_RECORD& k = r[i].Event.KeyEvent;
				r[i].EventType = KEY_EVENT;
				k.bKeyDown = i == 0;
				k.wRepeatCount = 1;
				k.wVirtualKeyCode = c == '\r' ? VK_RETURN : 0;
				k.uChar.AsciiChar = c;
			}
			DWORD put = 0;
			if (!WriteConsoleInputA(in_, r, 2, &put) || put != 2)
				throw std::runtime_error("WriteConsoleInput failed with error " +
				                         std::to_string(GetLastError()));
		}
	}

	// The screen's lines up to the cursor's, without trailing blanks, each
	// ended by "\n" but the cursor's own.
	std::string screen() const
	{
		CONSOLE_SCREEN_BUFFER_INFO info;
		if (!GetConsoleScreenBufferInfo(out_, &info))
			throw std::runtime_error("GetConsoleScreenBufferInfo failed with error " +
			                         std::to_string(GetLastError()));
		std::string text;
		for (SHORT y = 0; y <= info.dwCursorPosition.Y; y++) {
			std::string line(static_cast<std::size_t>(info.dwSize.X), ' ');
			DWORD got = 0;
			ReadConsoleOutputCharacterA(out_, line.data(), static_cast<DWORD>(line.size()),
			                            COORD{0, y}, &got);
			line.resize(got);
			line.erase(line.find_last_not_of(' ') + 1);
			text += y == 0 ? line : "\n" + line;
		}
		return text;
	}

	// The screen once it reads want, or as it is after 20 seconds.
	std::string screen_once(const std::string& want) const
	{
		std::string now = screen();
		for (int i = 0; i < 400 && now != want; i++) {
			Sleep(50);
			now = screen();
		}
		return now;
	}

	bool ended_within(DWORD ms) const
	{
		return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0;
	}

	DWORD status() const
	{
		DWORD code = 0;
		GetExitCodeProcess(pi_.hProcess, &code);
		return code;
	}

private:
	HANDLE job_ = CreateJobObjectA(nullptr, nullptr);
	PROCESS_INFORMATION pi_{};
	HANDLE in_ = INVALID_HANDLE_VALUE;
	HANDLE out_ = INVALID_HANDLE_VALUE;
};

// The program's path as a command line's first word.
std::string quoted(const std::string& program)
{
	return "\"" + program + "\"";
}

const std::string close_prompt = "Press Enter to close this window.";

// The cleaner waits for its answer, so its console can be reached without
// the test being on it when the cleaner decides. Where that fails, this
// system has no such console for a test to reach.
bool consoles_reachable()
{
	static const bool reachable = [] {
		harness::scratch_dir dir;
		own_console c(quoted(MIPWASH_PATH) + " a.bsp", dir.root());
		return c.reach();
	}();
	return reachable;
}

const char* const no_console_here =
	"this system gives a program started with CREATE_NO_WINDOW no console that a test can reach";

TEST(WindowsCloseWindow, OwnConsoleWaitsForAFreshEnterAndKeepsTheStatus)
{
	if (!consoles_reachable())
		GTEST_SKIP() << no_console_here;
	struct row {
		const char* file;
		const char* typed; // the answer's line, then an Enter pressed while it works
		std::string screen;
		DWORD status;
	};
	// The console echoes the typed answer and its Enter.
	const row rows[] = {
		{"a.bsp", "y\r\r", wash_prompt + "y\n" + processing("a.bsp") + "(1 textures)\n", 0},
		{"a.bsp", "n\r\r", wash_prompt + "n\n", 0},
		{"bad.pak", "yes\r\r",
		 wash_prompt + "yes\n" + processing("bad.pak") +
			 "Error: mismatch of extension and fileformat (something has changed during run)\n",
		 2},
	};
	for (const row& r : rows) {
		SCOPED_TRACE(std::string(r.file) + ", typed " + r.typed);
		harness::scratch_dir dir;
		fixture::write_file(dir.path("a.bsp"), small_map().data);
		fixture::write_file(dir.path("bad.pak"), fixture::bytes{'N', 'O', 'P', 'E', 0, 0, 0, 0});
		own_console c(quoted(MIPWASH_PATH) + " " + r.file, dir.root());
		// The cleaner waits for its answer until the keys below are typed.
		ASSERT_TRUE(c.reach());
		c.type(r.typed);
		const std::string waiting = r.screen + close_prompt;
		EXPECT_EQ(c.screen_once(waiting), waiting);
		// The Enter pressed while it worked does not close the window.
		EXPECT_FALSE(c.ended_within(500));
		c.type("\r");
		ASSERT_TRUE(c.ended_within(20000));
		EXPECT_EQ(c.status(), r.status);
		EXPECT_EQ(c.screen(), waiting + "\n");
	}
}

TEST(WindowsCloseWindow, ListerOnItsOwnConsoleWaitsToo)
{
	if (!consoles_reachable())
		GTEST_SKIP() << no_console_here;
	harness::scratch_dir dir;
	fixture::write_file(dir.path("a.bsp"), small_map().data);
	const std::string waiting = view_banner + processing("a.bsp") + listing_of_small_map() +
	                            close_prompt;
	// The lister does not wait for anything before its end, so the test
	// keeps off its console until it has long been waiting; a start so slow
	// that it had not got there yet is tried again.
	for (int attempt = 0;; attempt++) {
		own_console c(quoted(MIPVIEW_PATH) + " a.bsp", dir.root());
		ASSERT_FALSE(c.ended_within(3000u << attempt)) << "ended without waiting";
		ASSERT_TRUE(c.reach());
		if (c.ended_within(1000)) {
			ASSERT_LT(attempt, 2) << "ended as soon as the test reached its console";
			continue;
		}
		EXPECT_EQ(c.screen(), waiting);
		c.type("\r");
		ASSERT_TRUE(c.ended_within(20000));
		EXPECT_EQ(c.status(), 0u);
		break;
	}
}

TEST(WindowsCloseWindow, ConsoleSharedWithAShellIsLeftAlone)
{
	harness::scratch_dir dir;
	fixture::write_file(dir.path("a.bsp"), small_map().data);
	char system_folder[MAX_PATH];
	ASSERT_GT(GetSystemDirectoryA(system_folder, MAX_PATH), 0u);
	if (!consoles_reachable())
		GTEST_SKIP() << no_console_here;
	const std::string cmd = quoted(std::string(system_folder) + "\\cmd.exe");
	// Nothing is typed and the test never attaches: a program that waited
	// would never end.
	for (const std::string& line : {cmd + " /c \"" + quoted(MIPVIEW_PATH) + " a.bsp\"",
	                                cmd + " /c \"echo y| " + quoted(MIPWASH_PATH) + " a.bsp\""}) {
		own_console c(line, dir.root());
		EXPECT_TRUE(c.ended_within(20000)) << line;
		EXPECT_EQ(c.status(), 0u) << line;
	}
	auto want = small_map().data;
	for (std::size_t i = 5; i < 9; i++)
		want[static_cast<std::size_t>(small_map().header_pos[0]) + i] = 0;
	EXPECT_EQ(fixture::read_file(dir.path("a.bsp")), want);
}

} // namespace
