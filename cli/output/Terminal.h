#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Standard output and standard error: every line the command line prints
    goes through here. A line is written whole, under one lock (several units
    of flash --all print from their own workers), made printable first
    (rules/PrintableText: no control or format character of the text reaches
    the reader, so a name or a path can neither forge a line nor send an
    escape), as UTF-16 to a Windows console and as UTF-8 anywhere else. A
    write to standard output that fails is remembered (but for a reader that
    went away, which has had all it wanted): the command then says so and
    ends with a failure.
*/
namespace Terminal
{
enum class Stream
{
    output,
    error
};

/** The text as one line may show it: every control and format character replaced. */
std::string printable (const juce::String& text);

/** Prints the text as one line of its own on the stream. */
void printLine (const juce::String& text, Stream stream = Stream::output);

/** Writes bytes of the program's own making (a redraw's escape sequences
    around text made printable, a help text) as they are.
*/
void write (const std::string& bytes, Stream stream = Stream::output);

/** Standard output was closed when the program started (`>&-`): what is
    printed there is lost, which is a failure like any other write's.
*/
void outputWasClosed();

/** Why standard output could not be written ("No space left on device"),
    or empty when every write went through.
*/
juce::String outputProblem();

/** Whether a stream is a terminal (a console on Windows). */
bool isTerminal (Stream stream);

/** A line that a redraw replaces in place ("\r", then the line), made
    printable and cut to the terminal's width: a longer one would wrap, and
    the next redraw would go back only to the start of its last screen line.
*/
std::string fitted (const juce::String& text);
} // namespace Terminal
