// The cleaner's front-end pieces: its error flag, its flavour of the shared
// dispatch and the yes/no question.
#include "mipwash.h"

int flag_error = 0;

const tool_flavour mipwash_flavour = {
	open_mode::read_write,
	true,
	true,
	"Error: mismatch of extension and fileformat (something has changed during run)\n",
	&flag_error,
	mipwash_process_bspfile,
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
