// The yes/no question: the first Y or N typed, in either case, answers it.
#include "mipwash/question.h"

namespace mipwash {

int confirm(const char* question, answer_source& in, writer& out)
{
	out.format("%s [Y/N] ", question);
	(void)out.flush();
	char answer = 0;
	do {
		const int c = in.next();
		if (c == EOF) {
			// No answer will come; end the prompt's line and do nothing.
			out.write("\n");
			return 0;
		}
		answer = static_cast<char>(c);
		if (answer >= 'a' && answer <= 'z')
			answer = static_cast<char>(answer - 'a' + 'A');
	} while (answer != 'Y' && answer != 'N');
	return answer == 'Y' ? 1 : 0;
}

} // namespace mipwash
