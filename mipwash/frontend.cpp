// The cleaner's front-end pieces: its error flag, its flavour of the shared
// dispatch and the yes/no question.
#include "mipwash/mipwash.h"

namespace mipwash {

int flag_error = 0;

const tool_flavour flavour = {
	.mode = open_mode::read_write,
	.report_signature_read = true,
	.empty_allocation_fails = true,
	.mismatch_message =
		"Error: mismatch of extension and fileformat (something has changed during run)\n",
	.process_bspfile = process_bspfile,
};

int confirm(const char* question, std::FILE* in)
{
	std::printf("%s [Y/N] ", question);
	std::fflush(stdout);
	char answer = 0;
	do {
		const int c = std::getc(in);
		if (c == EOF) {
			// No answer will come; end the prompt's line and do nothing.
			std::printf("\n");
			return 0;
		}
		answer = static_cast<char>(c);
		if (answer >= 'a' && answer <= 'z')
			answer = static_cast<char>(answer - 'a' + 'A');
	} while (answer != 'Y' && answer != 'N');
	return answer == 'Y' ? 1 : 0;
}

void wash_file(const char* path)
{
	switch (process_file(path, flavour)) {
	case file_result::done:
		break;
	case file_result::error:
		flag_error = 2;
		break;
	case file_result::close_failed:
		report_write_error();
		break;
	}
}

} // namespace mipwash
