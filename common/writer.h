// Where a face writes its text: a small writer handed to it, which knows
// whether it stands for a terminal. The programs' main makes one over
// standard output once the console is set up; the tests, the fuzz targets
// and the page make one over memory.
#ifndef MIPTOOLS_COMMON_WRITER_H
#define MIPTOOLS_COMMON_WRITER_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class writer {
public:
	bool terminal() const { return terminal_; }

	void write(const void* bytes, std::size_t n) { put(bytes, n); }
	void write(std::string_view text) { put(text.data(), text.size()); }
	// printf's formats; the compiler checks each call against its format.
#if defined(__GNUC__)
	__attribute__((format(printf, 2, 3)))
#endif
	void format(const char* format, ...); // NOLINT(cert-dcl50-cpp)

	// Hands on what is held; false when any of the text could not be
	// written.
	virtual bool flush() = 0;

protected:
	explicit writer(bool terminal) : terminal_(terminal) {}
	~writer() = default;
	writer(const writer&) = default;
	writer& operator=(const writer&) = default;

	virtual void put(const void* bytes, std::size_t n) = 0;
	// Formats into memory and puts the result.
	virtual void put_formatted(const char* format, std::va_list args);

private:
	bool terminal_;
};

// A stdio stream: standard output in the programs.
class file_writer final : public writer {
public:
	file_writer(std::FILE* file, bool terminal) : writer(terminal), file_(file) {}
	bool flush() override;

private:
	void put(const void* bytes, std::size_t n) override;
	void put_formatted(const char* format, std::va_list args) override;
	std::FILE* file_;
};

// Text kept in memory.
class memory_writer final : public writer {
public:
	explicit memory_writer(bool terminal = false) : writer(terminal) {}
	bool flush() override { return true; }
	std::string text;

private:
	void put(const void* bytes, std::size_t n) override;
};

#endif
