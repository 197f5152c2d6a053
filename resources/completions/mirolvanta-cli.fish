# fish completion for mirolvanta-cli
set -l commands lock unlock shred rekey status setup passwd

complete -c mirolvanta-cli -f
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -l help -d 'Show the help'
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -a lock -d 'Lock files and folders'
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -a unlock -d 'Unlock locked files and folders'
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -a shred -d 'Overwrite and delete files and folders'
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -a rekey -d 'Move locked files to the current password'
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -a status -d 'Tell locked, container, plain or missing'
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -a setup -d 'Set up the password'
complete -c mirolvanta-cli -n "not __fish_seen_subcommand_from $commands" -a passwd -d 'Change the password'

complete -c mirolvanta-cli -n "__fish_seen_subcommand_from lock unlock shred rekey status" -F
complete -c mirolvanta-cli -n "__fish_seen_subcommand_from lock unlock shred rekey" -l password-file -r -F -d 'Read the password from FILE'
complete -c mirolvanta-cli -n "__fish_seen_subcommand_from lock unlock shred rekey" -l password-stdin -d 'Read the password from standard input'
complete -c mirolvanta-cli -n "__fish_seen_subcommand_from unlock rekey" -l old-password-file -r -F -d 'A password the items may be locked with'
complete -c mirolvanta-cli -n "__fish_seen_subcommand_from shred" -l yes -d 'Do not ask'
complete -c mirolvanta-cli -n "__fish_seen_subcommand_from passwd" -l forgot -d 'Reset through the recovery questions'
