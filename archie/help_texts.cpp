/*
 * Holds the words of the help system as string constants and arranges them into one tree of
 * topics. HelpRoot hands out that tree through BuildRoot, which builds it on the first call and
 * returns the same object from then on. Below the root stand the commands, and below "set" the
 * variables, so the path set, search ends at a leaf. The nodes hold views of the constants and not
 * copies, which lets several names share one text. A new topic needs both a constant and a node,
 * because callers reach a text only through the tree.
 */
#include "archie/help_texts.h"

namespace trovanda::archie {

namespace {

// The raw literal begins right after its opening parenthesis, so the screen starts with one space
// and no empty line. The closing parenthesis on a line of its own supplies the final line feed
// that HelpTopic::text calls for. Everything between is output as typed, tabs and blanks included,
// so indenting it to match the code would shift the screen. A closing parenthesis directly
// followed by a double quote would end the literal early. The same holds for the other texts.
constexpr std::string_view rootText = R"( These are the commands you can use in help:

 .              go up one level in the hierarchy
 ?              display a list of valid subtopics at the current level
 <newline>,
 done, ^D, ^C   quit from help entirely
 <string>       help on a topic or subtopic

 Eg.
        "help show"

 will give you the help screen for the "show" command

        "help set search"

 Will give you the help information for the "search" variable.

 The command "manpage" will give you a complete copy of the archie manual page.
)";

// "Last updated" is the label for the time kept in HostRecord::updated. The text is fixed when the
// program is compiled, so it quotes no count of sites and no date that an index could contradict.
constexpr std::string_view aboutText = R"( about archie
 ------------

 archie is a network-based information tool: a database of the names of
 the files and directories available for anonymous FTP at the archive
 sites it tracks. For each site it keeps the site's listing of files as
 of the date shown in "Last updated".

 Use the "find" command (also known as "prog") to search for a name,
 "set search" to choose how names are matched, and "set match_domain"
 and "set match_path" to restrict the search to some sites or
 directories.
)";

// The "find" and "prog" nodes both show this text, which is why it ends by naming the second
// command. Each variable it mentions has a topic of its own under "set", so a renamed variable has
// to be changed here as well as in the tree.
constexpr std::string_view findText = R"( find <string> [<string> ...]

 Search the database for files and directories whose names match the
 string, in the way given by the 'search' variable. Each match is shown
 with the host it is on, the time that host's listing was last updated,
 the directory it is in, its mode, size and modification time.

 The 'maxhits', 'maxmatch', 'maxhitspm', 'match_domain', 'match_path'
 and 'sortby' variables control how many matches are found and in what
 order they are shown.

 'prog' is the same command under its older name.
)";

// Shown for "set" itself, while the text for a single variable comes from the nodes below it. It
// lists no variables and points to "?" instead, so adding a node under "set" needs no change here.
constexpr std::string_view setText = R"( set <variable> [<value>]

 Set a variable. Boolean variables take no value; numeric variables take
 a single integer; string variables take a text, and some of them only
 one of a list of values. Type "?" for the list of variables.
)";

constexpr std::string_view unsetText = R"( unset <variable>

 Unset a variable. Variables that must always have a value cannot be
 unset.
)";

constexpr std::string_view showText = R"( show [<variable> ...]

 Show the value of the variables given, or of all variables.
)";

// One text for three nodes: "bye", "exit" and "quit". Its heading lists all three, so another word
// for leaving would need a node and a place in the heading.
constexpr std::string_view quitText = R"( quit, exit, bye

 Leave archie.
)";

constexpr std::string_view listText = R"( list [<regular expression>]

 List the sites in the database (those whose names match the regular
 expression, if one is given), with their addresses and the time of
 their last update.
)";

// Belongs to the commands "pager" and "nopager"; the variable has pagerVariableText under "set".
// The two texts describe the same keys, so a change to the keys has to be made in both.
constexpr std::string_view pagerText = R"( pager

 The same as "set pager": long output stops after each screen. Type a
 space for the next screen, return for the next line, and "q" to stop.
 "nopager" or "unset pager" turns it off.
)";

constexpr std::string_view versionText = R"( version

 Print the version of this archie client.
)";

// The domain names here are worked examples within a fixed text and are not read from any table,
// so they say nothing about which pseudo-domains a server really defines. The expansion goes name
// by name and keeps the order: "massu" gives two domains, "nyu" gives two more and "princeton.edu"
// stays as it is, which makes the five in the last line.
constexpr std::string_view domainsText =
    R"( The 'domains' command allows you to query the current server about the
 archie 'pseudo-domains' that it supports.

 The archie system has the concept of "pseudo-domains". This is primarily
 for the convenience of being able to specify things like 

 "usa" instead of ".gov" and ".com" and ".edu" and ".us" etc.

 Pseudo-domains are composed of normal Domain Name System (DNS) domains
 and other pseudo-domains and each archie server administrator may define
 them aribtrarily. Ultimately all pseudo-domains should resolve into a
 list of actual DNS domains. For example, the system administrator may
 define the pseduo-domain "eastcoastu" to be "massu:nyu:princeton.edu"
 (universities in Mass., New York and Princeton University). They could
 then define "massu" to be "harvard.edu:bu.edu" (Harvard and Boston
 Universities) and "nyu" to be "nyu.edu:columbia.edu" (NY University and
 Columbia).

 Thus "eastcoastu" would ultimately be

 "harvard.edu:bu.edu:nyu.edu:columbia.edu:princeton.edu"
)";

// The table of compound searches is laid out with tabs for stops of eight columns. "exact_sub"
// starts at column 8 and ends at 17, so its tab leads to column 24, where the three tabs of the
// next line also lead. A name of 8 to 15 characters keeps that alignment; a shorter one needs a
// second tab, and one of 16 or more pushes its description to column 32. Backslashes need no
// doubling in a raw literal, so the lone one in the last paragraph is printed as it stands.
constexpr std::string_view searchText =
    R"( The 'search' variable determines the kind of search performed on the
 database by the 'prog' command, providing flexibilty on search times and 
 ranges.

 'search' is a string variable whose value is one of the following:

 (1) "sub"

     Substring (case insensitive). A simple, everyday substring search. A
     match occurs if the the file (or directory) name in the database
     contains the user-given substring.

 Example:

     "is" will match "islington" and "this" and "poison"

 (2) "subcase"

     Substring (case sensitive). As above but the case of the
     strings involved becomes significant.
 
 Example:

     "TeX" will match "LaTeX" but not "Latex" or "TExTroff".
 

 (3) "exact"

     Exact match. The fastest search method of all.  The restriction is
     that the user string (the argument to the 'prog' command) has to
     _exactly_ match (including case) the string in the database. This is
     provided for those of who who know just what you are looking for.

     For example, if you wanted to know where all the "xlock.tar.Z" files
     were, this is the kind of search to use.

 (4) "regex"

     ed(1) regular expressions. Searches the database with the user
     (search) string which is given in the form of an ed(1) regular
     expression.

 NOTE: Unless specifically anchored to the beginning (with ^) or end
 (with $) of a line, ed(1) regular expressions have ".*" prepended and
 appended to them. For example, it is NOT NECESSARY to say

		prog .*xnlock.*

 since
 		prog xnlock

 will suffice. Thus the regex match becomes a simple substring match.

 There are also compound searches made up of combinations
 of the above search methods in sequence:

	exact_sub	Try "exact". If no matches found use
			"sub".
	exact_subcase	Try "exact". If no matches found use
			"subcase"
	exact_regex	Try "exact". If no matches found use
			regex.

 
 An "ed(1) regular expression" (from here on called RE) is the particular
 type of regular expression used by ed(1): "." matches any character,
 "[abc]" any one of the characters listed, "[^abc]" any other character,
 "*" any number of the character before it, "^" the start and "$" the end
 of a name, and "\" takes away the special meaning of the character after
 it. Regular expressions are case sensitive.
)";

// The text promises a direction for each order, and they differ: names of hosts and files run in
// lexical order, times from youngest to oldest, sizes from largest to smallest. An "r" in front
// turns that round, so "rsize" puts the smallest first. With "none" and "rnone" that makes ten
// accepted values, which a change to the sorting has to keep in step with this text.
constexpr std::string_view sortbyText =
    R"( The 'sortby' variable describes how the output from the 'prog' command
 is to be ordered. It can have one of 5 values (and their associated
 reverse orders). For each method, the "natural" sort order (or at least,
 what we consider to be the natural order) is the default.

 The reverse sorting orders from those described here are obtained by
 prepending "r" to the 'sortby' value given. (Eg. reverse hostname order
 "hostname" is "rhostname").


 (1) "hostname" 

     Output is sorted on the archive hostname in lexical order.

     Reverse order "rhostname".
   
 (2) "time"

     Output is sorted with the most recent modifcation times of the found
     file/directory names coming first (youngest -> oldest).

     Reverse order "rtime".
 
  (3) "size"

     Output is sorted by the size of the found files/directories, largest
     first.

     Reverse order "rsize".
 
  (4) "filename"

     Sorted in file/directory name lexical order.

     Reverse order "rfilename".
 
  (5) "none"    This is the DEFAULT order.

     Unsorted. There is no reverse order although "rnone" is accepted for
     symmetry.
 

 Typing the keyboard interrupt character ( Ctl-C for most people on UNIX)
 during a search will cause the search to aborted. The results up to that
 time will be sorted (determined by the value of the sortby variable) and
 the results output. This output phase may be aborted by typing the abort
 character a second time.
)";

// Refers the reader to the "domains" topic, which stands at the top level of the tree and not
// under "set". The list separator is a colon, and comparing from the right is what lets "va.us"
// stand for every site whose name ends that way.
constexpr std::string_view matchDomainText =
    R"( 'match_domain' is a string variable which allows you to restrict the scope
 of your search by only matching results at those sites which are in the
 pseudo-domain list you have set. 

 See help on the 'domains' command for an explanation of archie
 psuedo-domains.

 The syntax for this command is:

	set match_domain <pseudo-domain>[[':'<pseduo-domain>]...]

 therefore you could say

	set match_domain ca:mx:uk

 which would restrict your search to sites in Canada ("ca"), Mexico
 ("mx") and the United Kingdom ("uk")

 Comparisons between the domain restrictions given and any site name are
 case insensitive and performed from right to left. Therefore the
 pseudo-domain list "EDU:va.us" will match any sites ending in "edu" or
 in "va.us" (educational US sites and some of those in Virginia).

 DNS names to any level may be supplied. You may use any combination of
 real DNS domains and pseudo-domains to specify the restriction criteria,
 however, any pseudo-domain specified must be supported by the current
 server.  See the "domains" command for a further explanation and list of
 domains supported.
)";

// Uses the same colon-separated form as match_domain, but here each item is compared with the
// directories leading to a file and not with the host. One matching item is enough, so adding
// items to the list widens the search.
constexpr std::string_view matchPathText =
    R"( The 'match_path' string variable allows you to restrict your search based
 on pathname components. For example, if you are only looking for DOS PC
 programs and think that site administrators may have put such files in
 directories with names like "PC", "DOS" or "IBM" then you could set the
 match_path variable as:

 	set match_path PC:DOS:IBM

 All files returned must have one or more of these components in its
 pathname (the list of directories leading to the file or directory).

 The general syntax is:

 	set match_path <component>[[':'<component>]...]

 Note that the component names are always matched on a case-insensitive
 basis. Also, there is an implicit logical OR between components: in the
 example above the system matches it as "PC or DOS or IBM" so that if any
 one of the components match, then the condition is satisfied.
)";

// The main text for all three limits; those for maxmatch and maxhitspm only point back to it. By
// the meanings given here, a maxmatch of 10 with a maxhitspm of 3 allows at most 30 files, and a
// maxhits of 20 would cut that to 20.
constexpr std::string_view maxhitsText =
    R"( You can control the number of results returned in the archie system by 3
 variables. 'maxhits', 'maxmatch' and 'maxhitspm'.

 'maxhits' is a numeric variable whose value is the maximum number of
 matches you want the 'find' command to generate.

 If archie seems to be slow, or you don't want a lot of output this can be
 set to a small value.  "maxhits" must be within the range 0 to 1000.  The
 default value is 100.

 Example:

    set maxhits 100

 'find' will now stop after 100 matches have been found

 There are 2 variables which work with the 'maxhits' variable to modify
 the behavior of the search mechanism. They are 'maxmatch' and
 'maxhitspm'.

 The maximum total number of "files" (hits) returned is determined by the
 'maxhits' variable. The maximum number of filenames that match is
 determined by the 'maxmatch' variable. Finally if you only want to
 return a limited number of files for each filename matched, use the
 'maxhitspm' variable.
)";

// The pointer "help set maxhits" names a path in the tree, so renaming or moving that node would
// leave this text and maxhitspmText pointing nowhere.
constexpr std::string_view maxmatchText =
    R"( 'maxmatch' is a numeric variable: the maximum number of different file
 names that 'find' matches (0 to 1000). See "help set maxhits".
)";

constexpr std::string_view maxhitspmText =
    R"( 'maxhitspm' is a numeric variable: the maximum number of files with the
 same name that 'find' returns (0 to 1000). See "help set maxhits".
)";

constexpr std::string_view pagerVariableText =
    R"( 'pager' is a boolean variable. When it is set, long output stops after
 each screen; type a space for the next screen, return for the next line
 and "q" to stop. The screen size comes from the 'term' variable.
)";

constexpr std::string_view statusText =
    R"( 'status' is a boolean variable. When it is set, 'find' reports your
 position in the queue of searches and shows that it is working.
)";

// The order of the numbers matters: in the example the screen has 24 rows and 80 columns.
// pagerVariableText relies on this variable for the screen size.
constexpr std::string_view termText =
    R"( 'term' is a string variable: your terminal type, optionally followed by
 the number of rows and of columns, for example

	set term vt100 24 80
)";

constexpr std::string_view outputFormatText =
    R"( 'output_format' is a string variable: "verbose" (the default), "terse",
 "machine" or "silent".
)";

constexpr std::string_view autologoutText =
    R"( 'autologout' is a numeric variable: the number of idle minutes (1 to
 300) after which you are logged out.
)";

// Shared by the five variables compress, encode, language, mailto and max_split_size. It names
// none of them so that it can fit each one; a variable that gains an effect needs a text of its
// own.
constexpr std::string_view otherVariableText =
    R"( This variable is kept for compatibility; it has no effect on this server.
)";

// The vectors of subtopics need memory at run time, so the tree cannot be a constant like the
// texts. As a static inside the function it is built once, when first asked for, and the language
// makes that hold even if several threads call at the same moment.
const HelpTopic& BuildRoot() {
    // Each node lists its name, its text and its subtopics, with empty braces for a leaf. Names
    // stand in byte order within their level, where '_' comes before the small letters; that puts
    // max_split_size ahead of maxhits. "pager" occurs twice with different texts, once as a
    // command and once as a variable, so a topic is identified by its path and not by its name
    // alone.
    static const HelpTopic root{"",
                                rootText,
                                {
                                    {"about", aboutText, {}},
                                    {"bye", quitText, {}},
                                    {"domains", domainsText, {}},
                                    {"exit", quitText, {}},
                                    {"find", findText, {}},
                                    {"list", listText, {}},
                                    {"nopager", pagerText, {}},
                                    {"pager", pagerText, {}},
                                    {"prog", findText, {}},
                                    {"quit", quitText, {}},
                                    {"set",
                                     setText,
                                     {
                                         {"autologout", autologoutText, {}},
                                         {"compress", otherVariableText, {}},
                                         {"encode", otherVariableText, {}},
                                         {"language", otherVariableText, {}},
                                         {"mailto", otherVariableText, {}},
                                         {"match_domain", matchDomainText, {}},
                                         {"match_path", matchPathText, {}},
                                         {"max_split_size", otherVariableText, {}},
                                         {"maxhits", maxhitsText, {}},
                                         {"maxhitspm", maxhitspmText, {}},
                                         {"maxmatch", maxmatchText, {}},
                                         {"output_format", outputFormatText, {}},
                                         {"pager", pagerVariableText, {}},
                                         {"search", searchText, {}},
                                         {"sortby", sortbyText, {}},
                                         {"status", statusText, {}},
                                         {"term", termText, {}},
                                     }},
                                    {"show", showText, {}},
                                    {"unset", unsetText, {}},
                                    {"version", versionText, {}},
                                }};
    return root;
}

} // namespace

// The only way in from outside, since the texts and BuildRoot have internal linkage. The tree is
// const and is never rebuilt, so references to it and to its subtopics stay good until the
// program's statics are destroyed.
const HelpTopic& HelpRoot() {
    return BuildRoot();
}

} // namespace trovanda::archie
