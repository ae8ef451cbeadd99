// The yes/no question that mipwash asks before it writes, and where its
// answer comes from: standard input in the program, text in the tests.
#ifndef MIPTOOLS_MIPWASH_QUESTION_H
#define MIPTOOLS_MIPWASH_QUESTION_H

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "common/writer.h"

namespace mipwash {

// Where the answer to the question comes from, one character at a time.
class answer_source {
public:
	// The next character, or EOF at the end of the input.
	virtual int next() = 0;

protected:
	~answer_source() = default;
};

// A stdio stream: standard input in the program.
class file_answers final : public answer_source {
public:
	explicit file_answers(std::FILE* in) : in_(in) {}
	int next() override { return std::getc(in_); }

private:
	std::FILE* in_;
};

// Characters in memory; what the question has not read stays in rest().
class text_answers final : public answer_source {
public:
	explicit text_answers(std::string_view text) : text_(text) {}
	int next() override
	{
		return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : EOF;
	}
	std::string_view rest() const { return text_.substr(at_); }

private:
	std::string_view text_;
	std::size_t at_ = 0;
};

// Prints question and " [Y/N] " to out, then reads characters from in until
// the first Y or N in either case. End of input answers no.
int confirm(const char* question, answer_source& in, writer& out);

} // namespace mipwash

#endif
