/*
 * Turns the command line into an ExportOptions plus one error text, and supplies the help and
 * version texts. parseOptions walks the arguments from left to right and looks each name up in
 * KnownOptions, whose kind decides whether the option goes to setFlag or takes a value. A value
 * lands in the string valueSlot points at, or in the list of SQL parts. The walk stops at the
 * first error; if there is none, the timeout is converted and checkComplete judges the options as
 * a whole. An empty error text means the options can be used.
 */
#include "cli/Options.h"

namespace quelvar::cli {

namespace {

// A Flag refuses a value; a Value demands one, after "=" or as the next argument.
enum class Kind { Flag, Value };

struct KnownOption {
    const char* name;
    Kind kind;
};

// Names stand without their dashes. An entry here is only half of an option: a Flag also needs its
// branch in setFlag, or it is accepted without effect, and a Value needs its slot in valueSlot,
// because parseOptions uses that pointer unchecked. Only "sql" goes without a slot, being a list.
constexpr KnownOption KnownOptions[] = {
    {"alias", Kind::Value},   {"sql", Kind::Value},       {"sql-file", Kind::Value}, {"output", Kind::Value},
    {"user", Kind::Value},    {"landscape", Kind::Flag},  {"autofit", Kind::Flag},   {"quiet", Kind::Flag},
    {"progress", Kind::Flag}, {"help", Kind::Flag},       {"version", Kind::Flag},   {"timeout", Kind::Value},
    {"plain", Kind::Flag},    {"with-query", Kind::Flag}, {"verbose", Kind::Flag},
};

// Matches the whole name, case included, so "--out" does not stand for "--output". The pointer
// refers to the static table and stays valid; null means unknown.
const KnownOption* findOption(const QString& name) {
    for (const KnownOption& option : KnownOptions)
        if (name == QLatin1String(option.name)) return &option;
    return nullptr;
}

// Flags are only ever switched on, so repeating one is harmless, unlike repeating a value.
void setFlag(ExportOptions& o, const QString& name) {
    if (name == QLatin1String("landscape"))
        o.landscape = true;
    else if (name == QLatin1String("autofit"))
        o.autoFit = true;
    else if (name == QLatin1String("with-query"))
        o.withQuery = true;
    else if (name == QLatin1String("plain"))
        o.plain = true;
    else if (name == QLatin1String("quiet"))
        o.quiet = true;
    else if (name == QLatin1String("verbose"))
        o.verbose = true;
    else if (name == QLatin1String("progress"))
        o.progress = true;
    else if (name == QLatin1String("help"))
        o.help = true;
    else if (name == QLatin1String("version"))
        o.version = true;
}

// The pointer leads into o itself, so writing through it sets the option.
QString* valueSlot(ExportOptions& o, const QString& name) {
    if (name == QLatin1String("alias")) return &o.alias;
    if (name == QLatin1String("sql-file")) return &o.sqlFile;
    if (name == QLatin1String("output")) return &o.output;
    if (name == QLatin1String("user")) return &o.user;
    if (name == QLatin1String("timeout")) return &o.timeout;
    return nullptr;
}

// Returns the first problem found, or an empty string. Help and version come first so that they
// work without --alias or --output. Giving neither --sql nor --sql-file passes, since the
// statement may come from standard input.
QString checkComplete(const ExportOptions& o) {
    if (o.help || o.version) return {};
    if (o.alias.isEmpty()) return QStringLiteral("falta --alias");
    if (o.output.isEmpty()) return QStringLiteral("falta --output");
    // isNull asks whether --sql-file was given at all, so "--sql X --sql-file=" gets this message
    // and not the one about an empty name.
    if (!o.sql.isEmpty() && !o.sqlFile.isNull()) return QStringLiteral("use --sql ou --sql-file, não os dois");
    for (const QString& sql : o.sql)
        if (sql.trimmed().isEmpty()) return QStringLiteral("--sql está vazio");
    if (!o.sqlFile.isNull() && o.sqlFile.isEmpty()) return QStringLiteral("--sql-file está vazio");
    // The text tells whether the option was given, the number whether it was usable: "abc" and
    // "90000" both arrive here as 0, and "-5" as -5.
    if (!o.timeout.isNull() && o.timeoutSeconds <= 0)
        return QStringLiteral("--timeout pede um número inteiro de segundos, maior que zero: %1").arg(o.timeout);
    return {};
}

} // namespace

ParsedOptions parseOptions(const QStringList& arguments) {
    ParsedOptions parsed;
    ExportOptions& o = parsed.options;
    // Starts at 1 because the first argument is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        // A bare "--" is refused too. A lone "-" is accepted only as a value, as in "--output -",
        // where the option before it consumes it.
        if (!argument.startsWith(QLatin1String("--")) || argument.size() == 2) {
            parsed.error = QStringLiteral("argumento inesperado: %1").arg(argument);
            return parsed;
        }
        QString name = argument.mid(2);
        QString value;
        // Only the first "=" separates: "--sql=SELECT a=1" gives the name "sql" and the value
        // "SELECT a=1".
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        const KnownOption* option = findOption(name);
        if (!option) {
            parsed.error = QStringLiteral("opção desconhecida: --%1").arg(name);
            return parsed;
        }
        if (option->kind == Kind::Flag) {
            // Tests the sign, not the value, so "--quiet=" is refused as well.
            if (equals >= 0) {
                parsed.error = QStringLiteral("--%1 não leva valor").arg(name);
                return parsed;
            }
            setFlag(o, name);
            continue;
        }
        // "--user=" counts as an empty value and does not swallow the next argument.
        if (equals < 0) {
            if (i + 1 >= arguments.size()) {
                parsed.error = QStringLiteral("falta o valor de --%1").arg(name);
                return parsed;
            }
            // The next argument is taken whatever it looks like: in "--alias --output x" the alias
            // becomes "--output" and "x" is then unexpected.
            value = arguments[++i];
        }
        // Each --sql is one more part of the script.
        if (name == QLatin1String("sql")) {
            o.sql.append(value.isNull() ? QStringLiteral("") : value);
            continue;
        }
        // A null slot means not given yet, which is why an empty value is stored as a non-null
        // empty string: "--user= --user=x" counts as a repeat.
        QString* slot = valueSlot(o, name);
        // A second value would silently win over the first: a scheduled job should not guess.
        if (!slot->isNull()) {
            parsed.error = QStringLiteral("--%1 foi dado mais de uma vez").arg(name);
            return parsed;
        }
        *slot = value.isNull() ? QStringLiteral("") : value;
    }
    // Without --timeout, timeoutSeconds keeps its default. Text that is no number or overflows an
    // int becomes 0, which checkComplete refuses.
    if (!o.timeout.isNull()) {
        bool ok = false;
        const int seconds = o.timeout.toInt(&ok);
        // A day is the longest a job can mean; more reads as a typing slip.
        o.timeoutSeconds = ok && seconds <= 86400 ? seconds : 0;
    }
    parsed.error = checkComplete(o);
    return parsed;
}

// Nothing ties this text to KnownOptions or to the 86400-second limit, so a changed option must be
// edited here by hand.
QString usageText() {
    return QStringLiteral(
        "Uso: quelvar-export --alias NOME (--sql TEXTO... | --sql-file ARQUIVO | SQL na entrada padrão)\n"
        "                    --output ARQUIVO [opções]\n"
        "\n"
        "Executa comandos SQL sobre um alias do arquivo de aliases e salva as linhas numa pasta de\n"
        "trabalho, uma planilha por comando: .xlsx quando o nome termina em .xlsx, .xls em qualquer\n"
        "outro caso. Os comandos são separados por ; (fora de aspas, comentários e corpos entre $$);\n"
        "um comentário \"-- planilha: Nome\" logo antes de um comando dá nome à sua planilha, senão\n"
        "Plan1, Plan2... (até 31 caracteres, nenhum de [ ] : * ? / \\, cada nome uma vez).\n"
        "\n"
        "  --alias NOME        alias do arquivo de aliases ($QUELVAR_ALIASES ou\n"
        "                      ~/.config/quelvar-sql/aliases.ini)\n"
        "  --sql TEXTO         comandos SQL; pode ser dado mais de uma vez\n"
        "  --sql-file ARQUIVO  lê os comandos SQL de um arquivo (UTF-8)\n"
        "  --output ARQUIVO    a planilha a gravar; um arquivo existente só é trocado se tudo der certo;\n"
        "                      um link é seguido; um dispositivo ou FIFO recebe a planilha sem ser\n"
        "                      trocado; - grava na saída padrão\n"
        "  --user NOME         usuário do servidor, no lugar do USER NAME do alias\n"
        "  --landscape         página em paisagem\n"
        "  --autofit           ajusta a largura das colunas ao conteúdo\n"
        "  --plain             planilha simples: sem cabeçalho em negrito e congelado, sem autofiltro\n"
        "                      e sem formatos de número por coluna (os valores são os mesmos)\n"
        "  --with-query        acrescenta a planilha \"Consulta\": de cada comando, a planilha, o texto\n"
        "                      SQL, o alias, quando rodou e quantas linhas deu; e a versão do programa\n"
        "  --quiet             sem barra de progresso nem avisos (erros continuam saindo)\n"
        "  --progress          barra de progresso mesmo quando a saída de erro não é um terminal\n"
        "  --verbose           diz na saída de erro a que alias se conectou e, numa conexão cifrada,\n"
        "                      o protocolo (por exemplo TLSv1.3)\n"
        "  --timeout SEGUNDOS  cancela o comando que ler por mais tempo que isso (saída 1, \"Tempo\n"
        "                      limite esgotado\"); nada é salvo\n"
        "  --help, -h          mostra esta ajuda\n"
        "  --version           mostra a versão\n"
        "\n"
        "Senha: sempre que há um usuário (--user ou USER NAME do alias), qualquer que seja o tipo do\n"
        "alias, a primeira linha da entrada padrão é a senha (com a entrada num terminal, um prompt\n"
        "mascarado); o comando SQL, se vier da entrada padrão, segue nas linhas seguintes. Sem usuário,\n"
        "nenhuma linha é lida como senha. Senha vazia deixa o libpq usar ~/.pgpass.\n"
        "\n"
        "Só são aceitos comandos que apenas leiam dados; todos são verificados antes que o primeiro\n"
        "rode, e um recusado faz que nada seja gravado. O banco de dados nunca é alterado.\n"
        "\n"
        "Códigos de saída: 0 salvo; 1 falha na conexão ou no comando; 2 uso incorreto (também um\n"
        "comando recusado, ou a saída sendo um arquivo que o comando usa: o banco de dados, o arquivo\n"
        "de aliases, o arquivo do comando SQL ou a entrada padrão); 3 o arquivo não pôde ser salvo;\n"
        "128 + sinal quando interrompido (o comando em execução é cancelado no servidor e o arquivo\n"
        "temporário é removido).\n");
}

// QUELVAR_VERSION must be a string literal, as it is joined to its neighbours at compile time.
QString versionText() {
    return QStringLiteral("quelvar-export " QUELVAR_VERSION "\n");
}

} // namespace quelvar::cli
