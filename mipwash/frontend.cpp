// The cleaner's front-end pieces: its error flag, its flavour of the shared
// dispatch, the yes/no question and its run.
#include "mipwash/mipwash.h"

#include "common/console.h"

namespace mipwash {

int flag_error = 0;

namespace {

// A write failure of the file being cleaned has been reported: the close
// that fails after it (a stdio stream keeps its error) adds no second report.
bool write_error_reported = false;

} // namespace

const tool_flavour flavour = {
	.name = "MipWash",
	.mode = open_mode::read_write,
	.report_signature_read = true,
	.empty_allocation_fails = true,
	.mismatch_message =
		"Error: mismatch of extension and fileformat (something has changed during run)\n",
	.process_bspfile = process_bspfile,
};

void report_write_error()
{
	flag_error = 2;
	if (write_error_reported)
		return;
	write_error_reported = true;
	out_printf("- Error: couldn't write texture header\n");
}

int confirm(const char* question, std::FILE* in)
{
	out_printf("%s [Y/N] ", question);
	std::fflush(output());
	char answer = 0;
	do {
		const int c = std::getc(in);
		if (c == EOF) {
			// No answer will come; end the prompt's line and do nothing.
			out_printf("\n");
			return 0;
		}
		answer = static_cast<char>(c);
		if (answer >= 'a' && answer <= 'z')
			answer = static_cast<char>(answer - 'a' + 'A');
	} while (answer != 'Y' && answer != 'N');
	return answer == 'Y' ? 1 : 0;
}

void wash_file(const char* path, const file_opener& files)
{
	write_error_reported = false;
	switch (process_file(path, flavour, files)) {
	case file_result::done:
	case file_result::not_opened:
	case file_result::unknown_type:
		break;
	case file_result::error:
		flag_error = 2;
		break;
	case file_result::close_failed:
		report_write_error();
		break;
	}
}

int run(int argc, const char* const* argv, std::FILE* in, const file_opener& files)
{
	flag_error = 0;
	print_banner(flavour);
	if (argc != 2) {
		print_usage(flavour);
		flag_error = 2;
	} else {
		out_printf("Warning!!! ALL textures will be padded with 0x00\n");
		out_printf("which may cause problems with QW's map checksumming.\n");
		if (confirm("\nDo you wish to proceed?", in))
			wash_file(argv[1], files);
	}
	// Output that could not be written out (a full disk, a broken pipe with
	// SIGPIPE ignored) must not end as a success.
	if (!output_flushed())
		flag_error = 2;
	return flag_error;
}

} // namespace mipwash
